#include "UiTestKit.h"

#include "ui/frmMain.h"
#include "ui/mdlBrowseFolder.h"

#include <QLineEdit>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::frmMain;

namespace {

const QString TextFilter = u"Text files (*.txt)"_s;
const QString TemplateFilter = u"All supported files (*.txt *.htm *.html);;Text files (*.txt);;"
                               u"HTM files (*.htm);;HTML files (*.html)"_s;

} // namespace

class TestPickers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderButtons_data();
    void folderButtons();
    void fileButtons_data();
    void fileButtons();
    void fileButtonsShareTheLastChoice();
    void browseFolder_data();
    void browseFolder();

private:
    std::unique_ptr<frmMain> m_window;
    QTemporaryDir m_files;
};

void TestPickers::initTestCase()
{
    IsolateSettings();
    writeFile(m_files.filePath(u"lines.txt"_s), "a line\r\n");
    writeFile(m_files.filePath(u".hidden.txt"_s), "hidden\r\n");
    QVERIFY(QDir(m_files.path()).mkpath(u"chosen folder"_s));
}

void TestPickers::init()
{
    Dialogs::BeginScript();
    m_window = std::make_unique<frmMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestPickers::cleanup()
{
    m_window.reset();
    QCOMPARE(Dialogs::PendingReplies(), 0);
    Dialogs::EndScript();
}

void TestPickers::folderButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("cancel");

    const QList<std::array<QString, 3>> buttons = {
        {u"cmdBrowse3"_s, u"txtTemplates"_s, u"Choose the folder with templates"_s},
        {u"cmdBrowse4"_s, u"txtTextFiles"_s, u"Select the folder with Random Content Blocks"_s},
        {u"cmdBrowse1"_s, u"txtRandomFolder"_s, u"Select the folder with your Articles"_s},
        {u"cmdBrowse2"_s, u"txtSaveFolder"_s, u"Choose where to save pages"_s},
    };
    for (const auto &[button, field, title] : buttons) {
        QTest::addRow("%s fills %s", qPrintable(button), qPrintable(field))
            << button << field << title << false;
        QTest::addRow("%s cancelled empties %s", qPrintable(button), qPrintable(field))
            << button << field << title << true;
    }
}

void TestPickers::folderButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, title);
    QFETCH(bool, cancel);

    auto *text = Find<QLineEdit>(m_window.get(), field);
    text->setText(u"/an/earlier/folder"_s);
    const QString chosen = m_files.filePath(u"chosen folder"_s);
    Dialogs::Queue(cancel ? Reply::Cancel() : Reply::With(chosen));

    Click(m_window.get(), button);
    QCOMPARE(text->text(), cancel ? QString() : chosen);
    // The browser opens at the top of the file system, whatever the field held.
    QCOMPARE(Dialogs::Shown(), QStringList {u"Folder: "_s + title + u" | /"_s});
}

void TestPickers::fileButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("taken");

    const QList<std::array<QString, 3>> buttons = {
        {u"cmdBrowse5"_s, u"txtRandomText"_s, TextFilter},
        {u"cmdBrowse6"_s, u"txtIndexTemplate"_s, TemplateFilter},
    };
    for (const auto &[button, field, filter] : buttons) {
        const auto row = [&](const char *what, const Reply &reply, bool taken) {
            QTest::addRow("%s: %s", qPrintable(button), what)
                << button << field << filter << reply << taken;
        };
        row("an existing file fills the field", Reply::With(m_files.filePath(u"lines.txt"_s)),
            true);
        row("cancel changes nothing", Reply::Cancel(), false);
        row("a missing file changes nothing", Reply::With(m_files.filePath(u"nope.txt"_s)), false);
        row("a folder changes nothing", Reply::With(m_files.filePath(u"chosen folder"_s)), false);
        row("a hidden file changes nothing", Reply::With(m_files.filePath(u".hidden.txt"_s)),
            false);
    }
}

void TestPickers::fileButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, filter);
    QFETCH(Reply, reply);
    QFETCH(bool, taken);

    auto *text = Find<QLineEdit>(m_window.get(), field);
    text->setText(u"earlier.txt"_s);
    Dialogs::Queue(reply);

    Click(m_window.get(), button);
    QCOMPARE(text->text(), taken ? reply.Text : u"earlier.txt"_s);
    QCOMPARE(Dialogs::Shown(), QStringList {u"OpenFile:  |  | "_s + filter});
}

void TestPickers::fileButtonsShareTheLastChoice()
{
    const QString chosen = m_files.filePath(u"lines.txt"_s);
    Dialogs::Queue(Reply::With(chosen));
    Click(m_window.get(), u"cmdBrowse5"_s);
    Dialogs::Queue(Reply::Cancel());
    Click(m_window.get(), u"cmdBrowse6"_s);

    QCOMPARE(Find<QLineEdit>(m_window.get(), u"txtRandomText"_s)->text(), chosen);
    QCOMPARE(Dialogs::Shown(),
        (QStringList {u"OpenFile:  |  | "_s + TextFilter,
            u"OpenFile:  | "_s + chosen + u" | "_s + TemplateFilter}));
}

void TestPickers::browseFolder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("start");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("result");

    const QString existing = m_files.path();
    const QString chosen = m_files.filePath(u"chosen folder"_s);
    QTest::newRow("an empty title asks to select a directory")
        << QString() << QString() << QString() << Reply::With(chosen)
        << u"Folder: Select A Directory | /"_s << chosen;
    QTest::newRow("an existing root is where it opens")
        << u"Pick"_s << existing << QString() << Reply::With(chosen)
        << u"Folder: Pick | "_s + existing << chosen;
    QTest::newRow("a root that does not exist opens at the top")
        << u"Pick"_s << existing + u"/gone"_s << QString() << Reply::With(chosen)
        << u"Folder: Pick | /"_s << chosen;
    QTest::newRow("a start folder is where it opens")
        << u"Pick"_s << QString() << chosen << Reply::With(chosen) << u"Folder: Pick | "_s + chosen
        << chosen;
    QTest::newRow("the top folder keeps its separator")
        << u"Pick"_s << QString() << QString() << Reply::With(u"/"_s) << u"Folder: Pick | /"_s
        << u"/"_s;
    QTest::newRow("cancel gives the empty text")
        << u"Pick"_s << QString() << QString() << Reply::Cancel() << u"Folder: Pick | /"_s
        << QString();
}

void TestPickers::browseFolder()
{
    QFETCH(QString, title);
    QFETCH(QString, root);
    QFETCH(QString, start);
    QFETCH(Reply, reply);
    QFETCH(QString, shown);
    QFETCH(QString, result);

    Dialogs::Queue(reply);
    QCOMPARE(
        zelvaro::ui::mdlBrowseFolder::BrowseFolder(title, root, start, m_window.get(), true, false),
        result);
    QCOMPARE(Dialogs::Shown(), QStringList {shown});
}

QTEST_MAIN(TestPickers)
#include "tst_ui_pickers.moc"
