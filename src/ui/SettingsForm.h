#pragma once

#include "settings/ProjectSettings.h"
#include "ui/RefusalPlace.h"

#include <QObject>

class QButtonGroup;
class QLineEdit;
class QWidget;

namespace zelvaro::ui {

namespace Ui {
class MainWindow;
}

// The window's fields and options as the settings of a run, both ways: the paths with their
// Browse... buttons, the link and page type options, the link-all and keep-unchanged
// options, the spin option with the similarity limit, and the site address.
// The keywords and ad snippets are not its business.
class SettingsForm : public QObject
{
    Q_OBJECT
public:
    SettingsForm(Ui::MainWindow &ui, QWidget *owner);

    // The form's part of the settings; keywords and snippets stay as in base.
    ProjectSettings settings(ProjectSettings base = {}) const;
    // Puts the saved fields of settings into the form.
    void apply(const ProjectSettings &settings);
    // Points the four sample fields at the Presets folder beside the program.
    void fillPresetFields(const QString &programFolder);
    PageKind pageKind() const;

    // The widget that takes field's value, for the keyboard to go to; null for None.
    QWidget *widgetOf(SettingsField field) const;
    // The inputs that would change a run: fields, their buttons and the options.
    QList<QWidget *> inputs() const;

signals:
    void pageKindChanged();

private:
    void setUpPageKinds();
    void connectBrowseButtons();
    void updateLinkCountField();
    void updateLinkHint();
    void browseFolderInto(QLineEdit *field, const QString &title);
    void browseFileInto(QLineEdit *field, const QString &title, const QString &filter);

    Ui::MainWindow &m_ui;
    QWidget *m_owner;
    QButtonGroup *m_linkModeGroup;
    QButtonGroup *m_pageKindGroup;
};

} // namespace zelvaro::ui
