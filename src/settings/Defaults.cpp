/*
 * Builds the values a fresh set of project settings starts with: ad snippets made from one shared
 * text pattern, and paths to sample material found on disk. startValues joins the two, handing the
 * script address to defaultAdSnippets and the program folder to loadDefaults, which gets its paths
 * from presetsIn. The disk is looked at on each call, and a preset that cannot be used comes back
 * as an empty path, not as an error.
 */
#include "settings/Defaults.h"

#include "settings/InputValidation.h"

#include <QDir>

namespace zelvaro {

namespace {

QString adSnippet(
    const QString &script, int width, int height, const QString &format, bool typeLine)
{
    const QString crlf = QStringLiteral("\r\n");
    QString s;
    s += QStringLiteral("<script type=\"text/javascript\"><!--") + crlf;
    s += QStringLiteral("google_ad_client = \"google_id\";") + crlf;
    s += QStringLiteral("google_ad_width = ") + QString::number(width) + u';' + crlf;
    s += QStringLiteral("google_ad_height = ") + QString::number(height) + u';' + crlf;
    s += QStringLiteral("google_ad_format = \"") + format + QStringLiteral("\";") + crlf;
    if (typeLine)
        s += QStringLiteral("google_ad_type = \"text\";") + crlf;
    s += QStringLiteral("google_ad_channel =\"\";") + crlf;
    s += QStringLiteral("google_color_border = \"FFFFFF\";") + crlf;
    s += QStringLiteral("google_color_bg = \"FFFFFF\";") + crlf;
    s += QStringLiteral("google_color_link = \"0000FF\";") + crlf;
    s += QStringLiteral("google_color_url = \"000000\";") + crlf;
    s += QStringLiteral("google_color_text = \"000000\";") + crlf;
    // The two slashes make the closing mark of the HTML comment a script comment, matching the
    // mark opened in the first line.
    s += QStringLiteral("//--></script>") + crlf;
    s += QStringLiteral("<script type=\"text/javascript\"") + crlf;
    s += QStringLiteral("  src=\"") + script + QStringLiteral("\">") + crlf;
    s += QStringLiteral("</script>") + crlf;
    return s;
}

} // namespace

QString defaultAdScriptAddress()
{
    return QStringLiteral("http://pagead2.googlesyndication.com/pagead/show_ads.js");
}

QString defaultHelpPageAddress()
{
    return QStringLiteral("https://www.zelvaro.com/help/");
}

AdSnippets defaultAdSnippets(const QString &script)
{
    AdSnippets s;
    // The link unit is the one snippet without the ad type line. The format name repeats the size,
    // so a changed size has to be changed in both places: 468 and 15 go with 468x15.
    s.linkUnit = adSnippet(script, 468, 15, QStringLiteral("468x15_0ads_al"), false);
    s.banner = adSnippet(script, 468, 60, QStringLiteral("468x60_as"), true);
    s.leaderboard = adSnippet(script, 728, 90, QStringLiteral("728x90_as"), true);
    s.largeRectangle = adSnippet(script, 336, 280, QStringLiteral("336x280_as"), true);
    s.skyscraper = adSnippet(script, 120, 600, QStringLiteral("120x600_as"), true);
    return s;
}

PresetPaths presetsIn(const QString &programFolder)
{
    // Beside the program in a build or a folder install; under share/ in a system install.
    QString base = programFolder;
    // One base serves all four paths, so the two places are not mixed. It moves only when the
    // shared folder holds a usable Presets folder; otherwise it stays the program folder and each
    // path is still tested on its own. cleanPath resolves ".." in the text alone: /usr/bin gives
    // /usr/share/zelvaro.
    if (!isUsableFolder(programFolder + QStringLiteral("/Presets"))) {
        const QString shared = QDir::cleanPath(programFolder + QStringLiteral("/../share/zelvaro"));
        if (isUsableFolder(shared + QStringLiteral("/Presets")))
            base = shared;
    }
    // Appended as they are: the relative paths start with a separator.
    const auto file = [&](const QString &relative) {
        const QString path = base + relative;
        return isUsableFile(path) ? path : QString();
    };
    const auto folder = [&](const QString &relative) {
        const QString path = base + relative;
        return isUsableFolder(path) ? path : QString();
    };
    PresetPaths p;
    p.indexTemplate = file(QStringLiteral("/Presets/Index template/indextemplate.htm"));
    p.contentBlockFolder = folder(QStringLiteral("/Presets/Sample content blocks"));
    p.linesFile = file(QStringLiteral("/Presets/sample lines of text.txt"));
    p.templateFolder = folder(QStringLiteral("/Presets/Default template"));
    return p;
}

void loadDefaults(ProjectSettings &settings, const QString &programFolder)
{
    // All four fields are overwritten, even by an empty path, so an earlier value is lost when its
    // preset is missing. The checks before a run take an empty index template, content block
    // folder or lines file as not given, but refuse an empty template folder.
    const PresetPaths p = presetsIn(programFolder);
    settings.indexTemplate = p.indexTemplate;
    settings.contentBlockFolder = p.contentBlockFolder;
    settings.linesFile = p.linesFile;
    settings.templateFolder = p.templateFolder;
}

ProjectSettings startValues(const QString &programFolder, const QString &adScriptAddress)
{
    ProjectSettings s;
    s.adSnippets = defaultAdSnippets(adScriptAddress);
    loadDefaults(s, programFolder);
    return s;
}

} // namespace zelvaro
