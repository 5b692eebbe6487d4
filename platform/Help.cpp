/*
 * Maps a help topic to its page beside the program and opens it through the replaceable OpenPage.
 */
#include "platform/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace HLHelp {

std::function<bool(const QString &File)> OpenPage = [](const QString &File) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(File));
};

QString TopicFile(const QString &Topic)
{
    // Any folder part of the topic is dropped too.
    const QString name = QFileInfo(Topic).completeBaseName() + QStringLiteral(".html");
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/") + name);
}

bool ShowTopic(const QString &Topic)
{
    const QString file = TopicFile(Topic);
    if (!QFileInfo(file).isFile())
        return false;
    // An empty OpenPage counts as not opened.
    return OpenPage && OpenPage(file);
}

} // namespace HLHelp
