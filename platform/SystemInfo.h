#pragma once
#include <QString>

namespace HLSystem {
// Host name as a Windows computer name would be read with a 16-character buffer:
// empty when it does not fit or cannot be read.
QString ComputerName16();
// Login name of the user that runs the program; throws std::system_error when it cannot be read.
QString UserName();
// Operating-system family and processor architecture, e.g. "Linux-64".
QString PlatformText();
}
