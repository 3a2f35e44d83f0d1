#pragma once

#include <QWidget>

namespace zelvaro::ui {

// The header and footer pictures, painted to the window's width. The header is clickable.
class Banner : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Header, Footer };

    explicit Banner(Kind kind, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Kind m_kind;
    bool m_pressed = false;
};

} // namespace zelvaro::ui
