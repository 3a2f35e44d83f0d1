#include "UiTestKit.h"

#include "settings/Defaults.h"
#include "settings/SettingsStore.h"
#include "ui/frmMain.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::frmMain;

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void presetFields_data();
    void presetFields();
    void captions_data();
    void captions();
    void rowsAndFrames_data();
    void rowsAndFrames();
    void tabOrder();
    void linkCountFieldFollowsItsOption();
    void headerOpensHelpPage_data();
    void headerOpensHelpPage();
    void snippetsStartWithTheDefaults_data();
    void snippetsStartWithTheDefaults();
    void exitClosesAtOnce();

private:
    void SetAddress(const QString &key, const QString &value);
    QString m_appName;
    std::unique_ptr<frmMain> m_window;
};

void TestWindow::initTestCase()
{
    IsolateSettings();
    m_appName = zelvaro::SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
}

void TestWindow::init()
{
    Dialogs::BeginScript();
    m_window = std::make_unique<frmMain>();
}

void TestWindow::cleanup()
{
    m_window.reset();
    QSettings(m_appName, m_appName).clear();
    QCOMPARE(Dialogs::PendingReplies(), 0);
    Dialogs::EndScript();
}

void TestWindow::SetAddress(const QString &key, const QString &value)
{
    QSettings store(m_appName, m_appName);
    store.setValue(QStringLiteral("Addresses/") + key, value);
    store.sync();
}

void TestWindow::startState()
{
    frmMain &w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QCOMPARE(w.windowTitle(), QStringLiteral("Zelvaro"));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(QApplication::focusWidget(), Find(&w, QStringLiteral("cmdAdd")));
    QVERIFY(Find<QRadioButton>(&w, QStringLiteral("optLinks0"))->isChecked());
    QVERIFY(Find<QRadioButton>(&w, QStringLiteral("optType0"))->isChecked());
    QCOMPARE(Find<QButtonGroup>(&w, QStringLiteral("optLinks"))->checkedId(), 0);
    QCOMPARE(Find<QButtonGroup>(&w, QStringLiteral("optType"))->checkedId(), 0);
    auto *numLinks = Find<QLineEdit>(&w, QStringLiteral("txtNumLinks"));
    QVERIFY(!numLinks->isVisible());
    QCOMPARE(numLinks->text(), QStringLiteral("0"));
    QCOMPARE(Entries(&w), QStringList());
    QCOMPARE(
        Find<QLabel>(&w, QStringLiteral("lblKeywordCount"))->text(), QStringLiteral("0 keywords"));
    QVERIFY(!Find(&w, QStringLiteral("progressRun"))->isVisible());

    const QString presets = ProgramFolder() + QStringLiteral("/Presets");
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("txtTemplates"), presets + QStringLiteral("/Default template")},
        {QStringLiteral("txtTextFiles"), presets + QStringLiteral("/Sample content blocks")},
        {QStringLiteral("txtIndexTemplate"),
            presets + QStringLiteral("/Index template/indextemplate.htm")},
        {QStringLiteral("txtRandomText"), presets + QStringLiteral("/sample lines of text.txt")},
        {QStringLiteral("txtRandomFolder"), QString()},
        {QStringLiteral("txtGoogleCode"), QString()},
        {QStringLiteral("txtHeader"), QString()},
        {QStringLiteral("txtSaveFolder"), QString()},
    };
    for (const auto &[name, text] : fields)
        QCOMPARE(Find<QLineEdit>(&w, name)->text(), text);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(w.geometry().center(), screen.center());
    // Starting reads no settings and asks nothing.
    QCOMPARE(Dialogs::Shown(), QStringList());
}

void TestWindow::presetFields_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("replacedByFile");
    QTest::addColumn<QStringList>("filled");

    const QStringList all
        = {u"txtTemplates"_s, u"txtTextFiles"_s, u"txtIndexTemplate"_s, u"txtRandomText"_s};
    QTest::newRow("all four presets fill all four fields") << QString() << QString() << all;
    QTest::newRow("a missing index template leaves its field empty")
        << u"Presets/Index template/indextemplate.htm"_s << QString()
        << QStringList {all[0], all[1], all[3]};
    QTest::newRow("a file standing for the template folder leaves its field empty")
        << u"Presets/Default template"_s << u"Presets/Default template"_s
        << QStringList {all[1], all[2], all[3]};
    QTest::newRow("no Presets folder leaves all four empty")
        << u"Presets"_s << QString() << QStringList {};
}

void TestWindow::presetFields()
{
    QFETCH(QString, removed);
    QFETCH(QString, replacedByFile);
    QFETCH(QStringList, filled);

    QTemporaryDir program;
    const QString presets = program.path() + u"/Presets"_s;
    CopyTree(ProgramFolder() + u"/Presets"_s, presets);
    if (!removed.isEmpty()) {
        const QString path = program.path() + u'/' + removed;
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
    if (!replacedByFile.isEmpty())
        writeFile(program.path() + u'/' + replacedByFile, "not a folder");

    frmMain w(program.path());
    const QStringList all
        = {u"txtTemplates"_s, u"txtTextFiles"_s, u"txtIndexTemplate"_s, u"txtRandomText"_s};
    const QStringList paths = {presets + u"/Default template"_s,
        presets + u"/Sample content blocks"_s, presets + u"/Index template/indextemplate.htm"_s,
        presets + u"/sample lines of text.txt"_s};
    for (qsizetype i = 0; i < all.size(); ++i)
        QCOMPARE(
            Find<QLineEdit>(&w, all[i])->text(), filled.contains(all[i]) ? paths[i] : QString());
}

void TestWindow::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    const QList<std::pair<const char *, const char *>> rows = {
        {"cmdAdd", "&Add"},
        {"cmdDelete", "&Remove"},
        {"cmdClear", "&Clear list"},
        {"cmdImport", "&Bulk"},
        {"cmdCreate", "&Make pages"},
        {"cmdDefault", "&Restore default"},
        {"cmdSave", "&Save settings"},
        {"cmdLoad", "&Load settings"},
        {"cmdExit", "&Exit"},
        {"cmdBrowse1", "Browse..."},
        {"cmdBrowse2", "Browse..."},
        {"cmdBrowse3", "Browse..."},
        {"cmdBrowse4", "Browse..."},
        {"cmdBrowse5", "Browse..."},
        {"cmdBrowse6", "Browse..."},
        {"optLinks0", "Random number of links"},
        {"optLinks1", "Specific number of links"},
        {"optType0", "PHP"},
        {"optType1", "HTML"},
        {"optType2", "HTM"},
    };
    for (const auto &[name, caption] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption);
}

void TestWindow::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QCOMPARE(Find<QAbstractButton>(m_window.get(), name)->text(), caption);
}

void TestWindow::rowsAndFrames_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("members");

    QTest::newRow("keyword panel") << u"Shape1"_s << u"Select Keywords:"_s
                                   << QStringList {u"ListKeywords"_s, u"cmdAdd"_s, u"cmdDelete"_s,
                                          u"cmdClear"_s, u"cmdImport"_s};
    QTest::newRow("linking panel")
        << u"Shape2"_s << u"Create Linking Structure:"_s
        << QStringList {u"Frame1"_s, u"Frame2"_s, u"optLinks0"_s, u"optType0"_s};
    QTest::newRow("templates") << u"Shape3"_s << u"Select Templates Folder:"_s
                               << QStringList {u"txtTemplates"_s, u"cmdBrowse3"_s};
    QTest::newRow("random text") << u"Shape4"_s << u"Select Text File for a random line of text:"_s
                                 << QStringList {u"txtRandomText"_s, u"cmdBrowse5"_s};
    QTest::newRow("content blocks")
        << u"Shape5"_s << u"Select the Folder with Random Content Blocks:"_s
        << QStringList {u"txtTextFiles"_s, u"cmdBrowse4"_s};
    QTest::newRow("publisher ID") << u"Shape6"_s << u"Enter your Google Publisher ID:"_s
                                  << QStringList {u"txtGoogleCode"_s};
    QTest::newRow("index template") << u"Shape7"_s << u"Select the Index Template:"_s
                                    << QStringList {u"txtIndexTemplate"_s, u"cmdBrowse6"_s};
    QTest::newRow("header image") << u"Shape8"_s << u"Enter the file name of your header image:"_s
                                  << QStringList {u"txtHeader"_s};
    QTest::newRow("articles") << u"Shape9"_s << u"Select the Folder with your Articles:"_s
                              << QStringList {u"txtRandomFolder"_s, u"cmdBrowse1"_s};
    QTest::newRow("save folder") << u"Shape10"_s << u"Select Folder to Save your Pages to:"_s
                                 << QStringList {u"txtSaveFolder"_s, u"cmdBrowse2"_s};
    QTest::newRow("options row") << u"Shape11"_s << u"Options:"_s
                                 << QStringList {u"cmdCreate"_s, u"cmdDefault"_s, u"cmdSave"_s,
                                        u"cmdLoad"_s, u"cmdExit"_s};
    QTest::newRow("number of links")
        << u"Frame1"_s << u""_s << QStringList {u"optLinks0"_s, u"optLinks1"_s, u"txtNumLinks"_s};
    QTest::newRow("page type") << u"Frame2"_s << u""_s
                               << QStringList {u"optType0"_s, u"optType1"_s, u"optType2"_s};
}

void TestWindow::rowsAndFrames()
{
    QFETCH(QString, frame);
    QFETCH(QString, label);
    QFETCH(QStringList, members);

    const QWidget *box = Find(m_window.get(), frame);
    QStringList labels;
    for (const QLabel *l : box->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        labels.append(l->text());
    if (!label.isEmpty())
        QVERIFY2(labels.contains(label), qPrintable(labels.join(u'|')));
    for (const QString &member : members)
        QVERIFY2(box->isAncestorOf(Find(m_window.get(), member)), qPrintable(member));
}

void TestWindow::tabOrder()
{
    const QStringList expected = {u"ListKeywords"_s, u"cmdAdd"_s, u"cmdDelete"_s, u"cmdClear"_s,
        u"cmdImport"_s, u"txtTemplates"_s, u"cmdBrowse3"_s, u"txtTextFiles"_s, u"cmdBrowse4"_s,
        u"txtIndexTemplate"_s, u"cmdBrowse6"_s, u"txtRandomFolder"_s, u"cmdBrowse1"_s,
        u"optLinks0"_s, u"txtNumLinks"_s, u"optType0"_s, u"txtRandomText"_s, u"cmdBrowse5"_s,
        u"txtGoogleCode"_s, u"txtHeader"_s, u"txtSaveFolder"_s, u"cmdBrowse2"_s, u"cmdCreate"_s,
        u"cmdDefault"_s, u"cmdSave"_s, u"cmdLoad"_s, u"cmdExit"_s, u"optLinks1"_s, u"optType1"_s,
        u"optType2"_s};

    QWidget *start = Find(m_window.get(), QStringLiteral("ListKeywords"));
    QStringList order;
    QWidget *w = start;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()
            && !w->objectName().startsWith(QStringLiteral("qt_")))
            order.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(order, expected);
}

void TestWindow::linkCountFieldFollowsItsOption()
{
    frmMain &w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *field = Find<QLineEdit>(&w, QStringLiteral("txtNumLinks"));

    Click(&w, QStringLiteral("optLinks1"));
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QStringLiteral("0"));

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("25"));
    Click(&w, QStringLiteral("optLinks0"));
    QVERIFY(!field->isVisible());
    QCOMPARE(w.SettingsFromWindow().linkCount, QStringLiteral("25"));

    Click(&w, QStringLiteral("optLinks1"));
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QStringLiteral("25"));
    QCOMPARE(Dialogs::Shown(), QStringList());
}

void TestWindow::headerOpensHelpPage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("opened");

    QTest::newRow("the default address") << QString() << zelvaro::defaultHelpPageAddress();
    QTest::newRow("an address from the settings") << QStringLiteral(
        "https://help.example.org/zelvaro") << QStringLiteral("https://help.example.org/zelvaro");
}

void TestWindow::headerOpensHelpPage()
{
    QFETCH(QString, stored);
    QFETCH(QString, opened);
    if (!stored.isEmpty())
        SetAddress(QStringLiteral("HelpPage"), stored);

    frmMain &w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *header = Find(&w, QStringLiteral("ImageHeader"));
    QCOMPARE(header->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(header, Qt::LeftButton);
    QCOMPARE(Dialogs::Shown(), QStringList {QStringLiteral("OpenUrl: ") + opened});
}

void TestWindow::snippetsStartWithTheDefaults_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("script");

    QTest::newRow("the default script address") << QString() << zelvaro::defaultAdScriptAddress();
    QTest::newRow("a script address from the settings") << QStringLiteral(
        "https://ads.example.org/show.js") << QStringLiteral("https://ads.example.org/show.js");
}

void TestWindow::snippetsStartWithTheDefaults()
{
    QFETCH(QString, stored);
    QFETCH(QString, script);
    if (!stored.isEmpty()) {
        SetAddress(QStringLiteral("AdScript"), stored);
        m_window = std::make_unique<frmMain>();
    }

    const zelvaro::AdSnippets expected = zelvaro::defaultAdSnippets(script);
    const zelvaro::ProjectSettings s = m_window->SettingsFromWindow();
    QCOMPARE(s.adSnippets.linkUnit, expected.linkUnit);
    QCOMPARE(s.adSnippets.banner, expected.banner);
    QCOMPARE(s.adSnippets.leaderboard, expected.leaderboard);
    QCOMPARE(s.adSnippets.largeRectangle, expected.largeRectangle);
    QCOMPARE(s.adSnippets.skyscraper, expected.skyscraper);
}

void TestWindow::exitClosesAtOnce()
{
    frmMain &w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Dialogs::Queue(Reply::With(QStringLiteral("unsaved keyword")));
    Click(&w, QStringLiteral("cmdAdd"));

    Click(&w, QStringLiteral("cmdExit"));
    QVERIFY(!w.isVisible());
    QCOMPARE(Dialogs::Shown(),
        QStringList {QStringLiteral("GetText: Keyword input | Enter a keyword:")});
}

QTEST_MAIN(TestWindow)
#include "tst_ui_window.moc"
