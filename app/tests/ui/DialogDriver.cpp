/*
 * Registers itself as handler for a fixed set of URL schemes, so addresses given to
 * QDesktopServices::openUrl are recorded, not opened.
 */
#include "DialogDriver.h"

#include <QDesktopServices>

namespace {
const char* const kSchemes[] = {"http", "https", "file", "ftp", "javascript", "mailto"};
}

UrlCatcher::UrlCatcher()
{
    for (const char* s : kSchemes)
        QDesktopServices::setUrlHandler(s, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const char* s : kSchemes)
        QDesktopServices::unsetUrlHandler(s);
}

void UrlCatcher::open(const QUrl& url)
{
    m_urls << url.toString();
}
