#include "UiTestKit.h"

#include "settings/SettingsStore.h"
#include "ui/frmMain.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::frmMain;

namespace {

const QString Saved = u"Inform: Current settings saved!"_s;
const QString AskLoad = u"Confirm: Are you sure you want to load the last saved settings?"_s;
const QString Loaded = u"Inform: Loading complete!"_s;
const QString AskRestore = u"Confirm: Are you sure you want to restore the default settings?"_s;

const QStringList TextFields
    = {u"txtTemplates"_s, u"txtTextFiles"_s, u"txtIndexTemplate"_s, u"txtRandomFolder"_s,
        u"txtRandomText"_s, u"txtGoogleCode"_s, u"txtHeader"_s, u"txtSaveFolder"_s};
const QStringList TextKeys = {u"TemplateFolder"_s, u"TextFiles"_s, u"IndexTemplate"_s,
    u"RandomFolder"_s, u"RandomText"_s, u"GoogleCode"_s, u"Header"_s, u"SaveFolder"_s};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveWritesTheFields_data();
    void saveWritesTheFields();
    void saveWithRandomKeepsAnEarlierCount();
    void saveThatCannotBeWrittenSaysSo();
    void loadPutsTheStoreIntoTheWindow_data();
    void loadPutsTheStoreIntoTheWindow();
    void loadFromAnEmptyStore();
    void loadAnsweredNoChangesNothing();
    void restoreDefault_data();
    void restoreDefault();
    void keywordsSurviveLoadAndRestore();
    void theCommandLineProgramSharesTheStore();

private:
    QString Field(const QString &name) const;
    void Type(const QString &name, const QString &text);
    QSettings *Store() { return m_store.get(); }

    QString m_appName;
    std::unique_ptr<QSettings> m_store;
    std::unique_ptr<frmMain> m_window;
};

void TestSettings::initTestCase()
{
    IsolateSettings();
    m_appName = zelvaro::SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
}

void TestSettings::init()
{
    m_store = std::make_unique<QSettings>(m_appName, m_appName);
    m_store->clear();
    m_store->sync();
    Dialogs::BeginScript();
    m_window = std::make_unique<frmMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestSettings::cleanup()
{
    m_window.reset();
    m_store.reset();
    QCOMPARE(Dialogs::PendingReplies(), 0);
    Dialogs::EndScript();
}

QString TestSettings::Field(const QString &name) const
{
    return Find<QLineEdit>(m_window.get(), name)->text();
}

void TestSettings::Type(const QString &name, const QString &text)
{
    auto *field = Find<QLineEdit>(m_window.get(), name);
    field->clear();
    QTest::keyClicks(field, text);
}

void TestSettings::saveWritesTheFields_data()
{
    QTest::addColumn<QString>("pageOption");
    QTest::addColumn<QString>("linkOption");
    QTest::addColumn<QString>("pageType");
    QTest::addColumn<QString>("linkType");
    QTest::addColumn<QVariant>("linkCount");

    QTest::newRow("HTML and Random leave the count unwritten")
        << u"optType1"_s << u"optLinks0"_s << u"2"_s << u"1"_s << QVariant();
    QTest::newRow("HTM and Specific write the count")
        << u"optType2"_s << u"optLinks1"_s << u"3"_s << u"2"_s << QVariant(u"25"_s);
    QTest::newRow("PHP is written as 1")
        << u"optType0"_s << u"optLinks0"_s << u"1"_s << u"1"_s << QVariant();
}

void TestSettings::saveWritesTheFields()
{
    QFETCH(QString, pageOption);
    QFETCH(QString, linkOption);
    QFETCH(QString, pageType);
    QFETCH(QString, linkType);
    QFETCH(QVariant, linkCount);

    for (const QString &name : TextFields)
        Type(name, name + u" text"_s);
    Click(m_window.get(), pageOption);
    Click(m_window.get(), linkOption);
    Find<QLineEdit>(m_window.get(), u"txtNumLinks"_s)->setText(u"25"_s);

    Click(m_window.get(), u"cmdSave"_s);
    QCOMPARE(Dialogs::Shown(), QStringList {Saved});
    Store()->sync();
    Store()->beginGroup(u"Settings"_s);
    for (qsizetype i = 0; i < TextKeys.size(); ++i)
        QCOMPARE(Store()->value(TextKeys[i]).toString(), TextFields[i] + u" text"_s);
    QCOMPARE(Store()->value(u"PageType"_s).toString(), pageType);
    QCOMPARE(Store()->value(u"LinkType"_s).toString(), linkType);
    QCOMPARE(Store()->value(u"LinkCount"_s), linkCount);
}

void TestSettings::saveWithRandomKeepsAnEarlierCount()
{
    Click(m_window.get(), u"optLinks1"_s);
    Type(u"txtNumLinks"_s, u"25"_s);
    Click(m_window.get(), u"cmdSave"_s);
    Click(m_window.get(), u"optLinks0"_s);
    Find<QLineEdit>(m_window.get(), u"txtNumLinks"_s)->setText(u"7"_s);
    Click(m_window.get(), u"cmdSave"_s);

    Store()->sync();
    QCOMPARE(Store()->value(u"Settings/LinkType"_s).toString(), u"1"_s);
    QCOMPARE(Store()->value(u"Settings/LinkCount"_s).toString(), u"25"_s);

    Dialogs::Queue(Reply::Yes());
    Click(m_window.get(), u"cmdLoad"_s);
    QVERIFY(Find<QRadioButton>(m_window.get(), u"optLinks0"_s)->isChecked());
    QCOMPARE(Field(u"txtNumLinks"_s), u"7"_s);
    QCOMPARE(Dialogs::Shown(), (QStringList {Saved, Saved, AskLoad, Loaded}));
}

void TestSettings::saveThatCannotBeWrittenSaysSo()
{
    // A folder standing where the store's file belongs stops the write, even for root.
    const QString file = Store()->fileName();
    m_store.reset();
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file));
    Click(m_window.get(), u"cmdSave"_s);
    QDir(file).removeRecursively();
    QCOMPARE(Dialogs::Shown(),
        QStringList {u"Inform: The settings could not be saved to \"%1\"."_s.arg(file)});
}

void TestSettings::loadPutsTheStoreIntoTheWindow_data()
{
    QTest::addColumn<QString>("pageType");
    QTest::addColumn<QString>("linkType");
    QTest::addColumn<QString>("checkedPage");
    QTest::addColumn<QString>("checkedLinks");
    QTest::addColumn<bool>("countShown");
    QTest::addColumn<QString>("count");

    QTest::newRow("HTML and Specific show the count field")
        << u"2"_s << u"2"_s << u"optType1"_s << u"optLinks1"_s << true << u"12"_s;
    QTest::newRow("HTM and Random hide it and keep its text")
        << u"3"_s << u"1"_s << u"optType2"_s << u"optLinks0"_s << false << u"0"_s;
    QTest::newRow("a hand-edited code loads as PHP and Random")
        << u"9"_s << u"x"_s << u"optType0"_s << u"optLinks0"_s << false << u"0"_s;
}

void TestSettings::loadPutsTheStoreIntoTheWindow()
{
    QFETCH(QString, pageType);
    QFETCH(QString, linkType);
    QFETCH(QString, checkedPage);
    QFETCH(QString, checkedLinks);
    QFETCH(bool, countShown);
    QFETCH(QString, count);

    Store()->beginGroup(u"Settings"_s);
    for (const QString &key : TextKeys)
        Store()->setValue(key, u"stored "_s + key);
    Store()->setValue(u"PageType"_s, pageType);
    Store()->setValue(u"LinkType"_s, linkType);
    Store()->setValue(u"LinkCount"_s, u"12"_s);
    Store()->endGroup();
    Store()->sync();

    Dialogs::Queue(Reply::Yes());
    Click(m_window.get(), u"cmdLoad"_s);
    for (qsizetype i = 0; i < TextKeys.size(); ++i)
        QCOMPARE(Field(TextFields[i]), u"stored "_s + TextKeys[i]);
    QVERIFY(Find<QRadioButton>(m_window.get(), checkedPage)->isChecked());
    QVERIFY(Find<QRadioButton>(m_window.get(), checkedLinks)->isChecked());
    QCOMPARE(Find(m_window.get(), u"txtNumLinks"_s)->isVisible(), countShown);
    QCOMPARE(Field(u"txtNumLinks"_s), count);
    QCOMPARE(Dialogs::Shown(), (QStringList {AskLoad, Loaded}));
}

void TestSettings::loadFromAnEmptyStore()
{
    for (const QString &name : TextFields)
        Type(name, u"typed"_s);
    Click(m_window.get(), u"optType2"_s);
    Click(m_window.get(), u"optLinks1"_s);
    Type(u"txtNumLinks"_s, u"9"_s);

    Dialogs::Queue(Reply::Yes());
    Click(m_window.get(), u"cmdLoad"_s);
    for (const QString &name : TextFields)
        QCOMPARE(Field(name), name == u"txtTextFiles"_s ? u"typed"_s : QString());
    QVERIFY(Find<QRadioButton>(m_window.get(), u"optType0"_s)->isChecked());
    QVERIFY(Find<QRadioButton>(m_window.get(), u"optLinks0"_s)->isChecked());
    QVERIFY(!Find(m_window.get(), u"txtNumLinks"_s)->isVisible());
    QCOMPARE(Field(u"txtNumLinks"_s), u"9"_s);
    QCOMPARE(Dialogs::Shown(), (QStringList {AskLoad, Loaded}));
}

void TestSettings::loadAnsweredNoChangesNothing()
{
    Store()->setValue(u"Settings/SaveFolder"_s, u"/stored"_s);
    Store()->sync();
    Type(u"txtSaveFolder"_s, u"/typed"_s);

    Dialogs::Queue(Reply::No());
    Click(m_window.get(), u"cmdLoad"_s);
    QCOMPARE(Field(u"txtSaveFolder"_s), u"/typed"_s);
    QCOMPARE(Dialogs::Shown(), QStringList {AskLoad});
}

void TestSettings::restoreDefault_data()
{
    QTest::addColumn<Reply>("answer");
    QTest::addColumn<bool>("restored");

    QTest::newRow("Yes points the four preset fields back at the presets") << Reply::Yes() << true;
    QTest::newRow("No changes nothing") << Reply::No() << false;
}

void TestSettings::restoreDefault()
{
    QFETCH(Reply, answer);
    QFETCH(bool, restored);
    const QStringList presetFields
        = {u"txtTemplates"_s, u"txtTextFiles"_s, u"txtIndexTemplate"_s, u"txtRandomText"_s};
    QStringList presets;
    for (const QString &name : presetFields)
        presets.append(Field(name));
    for (const QString &name : TextFields)
        Type(name, u"typed"_s);
    Click(m_window.get(), u"optType2"_s);

    Dialogs::Queue(answer);
    Click(m_window.get(), u"cmdDefault"_s);
    for (const QString &name : TextFields) {
        const qsizetype preset = presetFields.indexOf(name);
        QCOMPARE(Field(name), restored && preset >= 0 ? presets[preset] : u"typed"_s);
    }
    QVERIFY(Find<QRadioButton>(m_window.get(), u"optType2"_s)->isChecked());
    QCOMPARE(Dialogs::Shown(), QStringList {AskRestore});
}

void TestSettings::keywordsSurviveLoadAndRestore()
{
    Dialogs::BeginScript({Reply::With(u"kept"_s), Reply::Yes(), Reply::Yes()});
    Click(m_window.get(), u"cmdAdd"_s);
    Click(m_window.get(), u"cmdLoad"_s);
    Click(m_window.get(), u"cmdDefault"_s);
    QCOMPARE(Entries(m_window.get()), QStringList {u"kept"_s});
}

void TestSettings::theCommandLineProgramSharesTheStore()
{
    Type(u"txtSaveFolder"_s, u"/site/out"_s);
    Click(m_window.get(), u"optType1"_s);
    Click(m_window.get(), u"cmdSave"_s);

    const QString cli = QCoreApplication::applicationDirPath() + u'/' + m_appName + u"-cli"_s;
    zelvaro::ProjectSettings s;
    zelvaro::SettingsStore(zelvaro::SettingsStore::applicationNameFor(cli)).load(s);
    QCOMPARE(s.saveFolder, u"/site/out"_s);
    QCOMPARE(s.pageKind, zelvaro::PageKind::Html);
}

QTEST_MAIN(TestSettings)
#include "tst_ui_settings.moc"
