#pragma once

#include <QPushButton>
#include <QUrl>

// A push button that opens its web address in the desktop's browser on the
// press (not the release), with a pointing hand over it. Only a valid http
// or https address opens: the text may come from outside (a server's reply),
// and another scheme would start a program or open a local file.
class LinkButton : public QPushButton {
public:
    explicit LinkButton(QWidget* parent = nullptr);

    void setUrl(const QString& text);
    const QUrl& url() const { return m_url; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QUrl m_url;
};
