#pragma once
// The product's own picture: the splash of the login window and the logo of the reports while
// the user has chosen none. Drawn in code, so the program carries no picture files.
#include <QImage>

// The logo at the given size (a clock face and the product name on white).
QImage HoralogLogoImage(int Width, int Height);
