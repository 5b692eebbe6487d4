#pragma once
// The help layer: a topic of the help file ("se_kalender.htm") is the page
// "help/<topic name>.html" beside the program, opened in the desktop's browser.
#include <QString>

#include <functional>

namespace HLHelp {
// Full path of the page of a topic (the topic's own extension is replaced by ".html").
QString TopicFile(const QString &Topic);
// Opens the page of the topic; false when the page does not exist or cannot be opened.
bool ShowTopic(const QString &Topic);
// Opens a page; the desktop's browser unless a test sets it. True when it was opened.
extern std::function<bool(const QString &File)> OpenPage;
} // namespace HLHelp
