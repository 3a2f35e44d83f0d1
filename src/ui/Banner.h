#pragma once

#include <QWidget>

namespace zelvaro::ui {

// The header and footer pictures, painted to the window's width. The header is a link to the
// online help: clicked, or Space or Enter while it has the keyboard. Child widgets sit at its
// right, the help hint just left of them.
class Banner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind WRITE setKind)

public:
    enum class Kind { Header, Footer };
    Q_ENUM(Kind)

    explicit Banner(QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Kind m_kind = Kind::Header;
    bool m_pressed = false;
};

} // namespace zelvaro::ui
