#pragma once
// Receives the URLs the desktop services are asked to open, as a URL handler of the about box's
// test (a handler is called by its slot's name).

#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

namespace kestrova::test {

class TAboutUrlCatcher final : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void Open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }

public:
    std::vector<std::string> urls;
};

} // namespace kestrova::test
