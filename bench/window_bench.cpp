// Times a run of the window as a user makes one: the fields filled through their widgets, the
// keywords read in by the bulk dialog's "Import from file", "Make pages" clicked. Prints
// "seconds <wall seconds from the click to the run's end>" and exits 0 when the run completed.
// Offscreen unless QT_QPA_PLATFORM says otherwise; the settings store is not touched.

#include "settings/ProjectSettings.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <optional>

using zelvaro::ui::Dialogs;
using zelvaro::ui::MainWindow;

namespace {

// Looks through the whole tree below root, not just its direct children, and the child must match
// both the name and T. A miss ends the program through qFatal, so callers use the result without a
// null check. A widget renamed in the window therefore stops the bench with the missing name,
// rather than timing a run that was set up wrongly.
template <typename T = QWidget> T *widget(const QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        qFatal("no widget named %s", qPrintable(name));
    return found;
}

// Sets the text in one step, so the field emits textChanged but not textEdited, which Qt keeps for
// typing.
void fill(const MainWindow &window, const QString &name, const QString &text)
{
    auto *field = widget<QLineEdit>(&window, name);
    field->setText(text);
}

// Reads the file into the bulk dialog through its own file picker and adds what it holds.
int importKeywords(const MainWindow &window, const QString &file)
{
    // The reply has to wait in the queue before the import button is clicked, since that click is
    // what asks for a file.
    Dialogs::queue(Dialogs::Reply::with(file));
    // Armed before the click below, because that click stays inside the modal dialog until it
    // closes. The zero timer fires from the dialog's own event loop, when activeModalWidget() can
    // find it. Started after the click, it would come too late to press anything.
    QTimer::singleShot(0, &window, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            qFatal("the bulk dialog did not open");
        widget<QAbstractButton>(dialog, QStringLiteral("importFileButton"))->click();
        widget<QAbstractButton>(dialog, QStringLiteral("addKeywordsButton"))->click();
        // Still open: the file was refused or overflows the list.
        if (dialog->isVisible())
            dialog->reject();
    });
    widget<QAbstractButton>(&window, QStringLiteral("bulkImportButton"))->click();
    // Counts every row of the list, not just the ones this import added.
    return widget<QListWidget>(&window, QStringLiteral("keywordList"))->count();
}

} // namespace

// Exits 0 for a completed run, 1 when the run failed or never reported its end, and 2 for
// arguments it can't use.
int main(int argc, char *argv[])
{
    // Must come before QApplication is constructed, as the constructor picks the platform plugin.
    // A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the window's run from the click on \"Make pages\" to its end."));
    parser.addHelpOption();
    // Pairs each option with the object name of the line edit it fills. The list is read twice, to
    // declare the options and later to fill the fields, so a new row needs no other code.
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("templates"), QStringLiteral("templateFolderEdit")},
        {QStringLiteral("articles"), QStringLiteral("articleFolderEdit")},
        {QStringLiteral("content-blocks"), QStringLiteral("contentBlockFolderEdit")},
        {QStringLiteral("lines"), QStringLiteral("linesFileEdit")},
        {QStringLiteral("index-template"), QStringLiteral("indexTemplateEdit")},
        {QStringLiteral("save-folder"), QStringLiteral("saveFolderEdit")},
        {QStringLiteral("header"), QStringLiteral("headerImageEdit")},
        {QStringLiteral("publisher-id"), QStringLiteral("publisherIdEdit")},
    };
    for (const auto &[option, field] : fields)
        parser.addOption(
            {option, QStringLiteral("Put VALUE into %1.").arg(field), QStringLiteral("VALUE")});
    parser.addOption({QStringLiteral("keywords"),
        QStringLiteral("Import the keywords of FILE through the bulk dialog."),
        QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("page-type"), QStringLiteral("php, html or htm."),
        QStringLiteral("TYPE"), QStringLiteral("php")});
    parser.addOption({QStringLiteral("links"), QStringLiteral("random or a number of links."),
        QStringLiteral("COUNT"), QStringLiteral("random")});
    parser.process(app);

    Dialogs::beginScript();
    MainWindow window;
    window.show();

    // A field whose option is absent keeps what the window put there, while an option given with
    // an empty value clears it.
    for (const auto &[option, field] : fields) {
        if (parser.isSet(option))
            fill(window, field, parser.value(option));
    }
    // Checked first because the word becomes part of a widget name: php leads to phpOption. An
    // unknown word would otherwise end in qFatal instead of a message and exit code 2.
    const QString pageType = parser.value(QStringLiteral("page-type"));
    bool knownType = false;
    for (const zelvaro::PageKindInfo &info : zelvaro::PageKinds)
        knownType = knownType || pageType == QLatin1StringView(info.commandLineWord);
    if (!knownType) {
        std::fprintf(stderr, "unknown page type: %s\n", qPrintable(pageType));
        return 2;
    }
    widget<QAbstractButton>(&window, pageType + u"Option")->click();
    const QString links = parser.value(QStringLiteral("links"));
    // Any word but random goes into the count field as typed, so 12 ends up there as the text 12.
    if (links == u"random") {
        widget<QAbstractButton>(&window, QStringLiteral("randomLinksOption"))->click();
    } else {
        widget<QAbstractButton>(&window, QStringLiteral("specificLinksOption"))->click();
        fill(window, QStringLiteral("linkCountEdit"), links);
    }
    if (parser.isSet(QStringLiteral("keywords"))
        && importKeywords(window, parser.value(QStringLiteral("keywords"))) == 0) {
        std::fprintf(
            stderr, "no keywords were imported\n%s\n", qPrintable(Dialogs::shown().join(u'\n')));
        return 2;
    }

    std::optional<zelvaro::RunOutcome> outcome;
    QElapsedTimer clock;
    qint64 elapsedNs = 0;
    QObject::connect(
        &window, &MainWindow::runFinished, &app, [&](const zelvaro::RunOutcome &finished) {
            // Read before the outcome is copied, so that the copy isn't timed.
            elapsedNs = clock.nsecsElapsed();
            outcome = finished;
            QCoreApplication::quit();
        });
    // Started ahead of the click, so work done inside the click handler is part of the time.
    clock.start();
    widget<QAbstractButton>(&window, QStringLiteral("makePagesButton"))->click();
    QApplication::exec();

    // The event loop also ends when the last window closes, and then no outcome has been stored.
    if (!outcome) {
        std::fprintf(stderr, "the run did not end\n");
        return 1;
    }
    // Printed for a failed run too, so a script has to look at the exit code before using the
    // number. 1234567890 ns prints as 1.235.
    std::printf("seconds %.3f\n", double(elapsedNs) / 1e9);
    if (outcome->status != zelvaro::RunStatus::Completed) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome->message));
        return 1;
    }
    return 0;
}
