#include "UiTestKit.h"

#include "ui/MainWindow.h"

#include <QLineEdit>

#include <memory>

using namespace kit;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::MainWindow;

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
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_files;
};

void TestPickers::initTestCase()
{
    isolateSettings();
    writeFile(m_files.filePath(u"lines.txt"_s), "a line\r\n");
    writeFile(m_files.filePath(u".hidden.txt"_s), "hidden\r\n");
    QVERIFY(QDir(m_files.path()).mkpath(u"chosen folder"_s));
}

void TestPickers::init()
{
    Dialogs::beginScript();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestPickers::cleanup()
{
    m_window.reset();
    QCOMPARE(Dialogs::pendingReplies(), 0);
    Dialogs::endScript();
}

void TestPickers::folderButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("cancel");

    const QList<std::array<QString, 3>> buttons = {
        {u"browseTemplateFolderButton"_s, u"templateFolderEdit"_s,
            u"Choose the folder with templates"_s},
        {u"browseContentBlockFolderButton"_s, u"contentBlockFolderEdit"_s,
            u"Select the folder with Random Content Blocks"_s},
        {u"browseArticleFolderButton"_s, u"articleFolderEdit"_s,
            u"Select the folder with your Articles"_s},
        {u"browseSaveFolderButton"_s, u"saveFolderEdit"_s, u"Choose where to save pages"_s},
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

    auto *text = find<QLineEdit>(m_window.get(), field);
    text->setText(u"/an/earlier/folder"_s);
    const QString chosen = m_files.filePath(u"chosen folder"_s);
    Dialogs::queue(cancel ? Reply::cancel() : Reply::with(chosen));

    click(m_window.get(), button);
    QCOMPARE(text->text(), cancel ? QString() : chosen);
    // The browser opens at the top of the file system, whatever the field held.
    QCOMPARE(Dialogs::shown(), QStringList {u"Folder: "_s + title + u" | /"_s});
}

void TestPickers::fileButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("taken");

    const QList<std::array<QString, 3>> buttons = {
        {u"browseLinesFileButton"_s, u"linesFileEdit"_s, TextFilter},
        {u"browseIndexTemplateButton"_s, u"indexTemplateEdit"_s, TemplateFilter},
    };
    for (const auto &[button, field, filter] : buttons) {
        const auto row = [&](const char *what, const Reply &reply, bool taken) {
            QTest::addRow("%s: %s", qPrintable(button), what)
                << button << field << filter << reply << taken;
        };
        row("an existing file fills the field", Reply::with(m_files.filePath(u"lines.txt"_s)),
            true);
        row("cancel changes nothing", Reply::cancel(), false);
        row("a missing file changes nothing", Reply::with(m_files.filePath(u"nope.txt"_s)), false);
        row("a folder changes nothing", Reply::with(m_files.filePath(u"chosen folder"_s)), false);
        row("a hidden file changes nothing", Reply::with(m_files.filePath(u".hidden.txt"_s)),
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

    auto *text = find<QLineEdit>(m_window.get(), field);
    text->setText(u"earlier.txt"_s);
    Dialogs::queue(reply);

    click(m_window.get(), button);
    QCOMPARE(text->text(), taken ? reply.text : u"earlier.txt"_s);
    QCOMPARE(Dialogs::shown(), QStringList {u"OpenFile:  |  | "_s + filter});
}

void TestPickers::fileButtonsShareTheLastChoice()
{
    const QString chosen = m_files.filePath(u"lines.txt"_s);
    Dialogs::queue(Reply::with(chosen));
    click(m_window.get(), u"browseLinesFileButton"_s);
    Dialogs::queue(Reply::cancel());
    click(m_window.get(), u"browseIndexTemplateButton"_s);

    QCOMPARE(find<QLineEdit>(m_window.get(), u"linesFileEdit"_s)->text(), chosen);
    QCOMPARE(Dialogs::shown(),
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
        << QString() << QString() << QString() << Reply::with(chosen)
        << u"Folder: Select A Directory | /"_s << chosen;
    QTest::newRow("an existing root is where it opens")
        << u"Pick"_s << existing << QString() << Reply::with(chosen)
        << u"Folder: Pick | "_s + existing << chosen;
    QTest::newRow("a root that does not exist opens at the top")
        << u"Pick"_s << existing + u"/gone"_s << QString() << Reply::with(chosen)
        << u"Folder: Pick | /"_s << chosen;
    QTest::newRow("a start folder is where it opens")
        << u"Pick"_s << QString() << chosen << Reply::with(chosen) << u"Folder: Pick | "_s + chosen
        << chosen;
    QTest::newRow("the top folder keeps its separator")
        << u"Pick"_s << QString() << QString() << Reply::with(u"/"_s) << u"Folder: Pick | /"_s
        << u"/"_s;
    QTest::newRow("cancel gives the empty text")
        << u"Pick"_s << QString() << QString() << Reply::cancel() << u"Folder: Pick | /"_s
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

    Dialogs::queue(reply);
    QCOMPARE(Dialogs::browseFolder(m_window.get(), title, root, start), result);
    QCOMPARE(Dialogs::shown(), QStringList {shown});
}

QTEST_MAIN(TestPickers)
#include "tst_ui_pickers.moc"
