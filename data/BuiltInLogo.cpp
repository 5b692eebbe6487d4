/*
 * Paints the clock and the name with QPainter into one image. The sizes of the face follow from
 * Height alone; the text starts from Height too and then shrinks to the width left over.
 */
#include "data/BuiltInLogo.h"

#include <QFont>
#include <QPainter>
#include <QtMath>

QImage HoralogLogoImage(int Width, int Height)
{
    // At least one pixel each way, since QPainter cannot paint on a null image.
    QImage image(qMax(1, Width), qMax(1, Height), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1F, 0x4E, 0x8C);
    const QColor orange(0xE3, 0x7B, 0x1C);

    // A clock face at the left, as high as the picture allows.
    const qreal margin = Height * 0.1;
    const qreal d = Height - 2 * margin;
    const QRectF face(margin, margin, d, d);
    p.setPen(QPen(blue, qMax<qreal>(1.5, d * 0.07)));
    p.setBrush(Qt::white);
    p.drawEllipse(face);
    const QPointF c = face.center();
    p.setPen(QPen(blue, qMax<qreal>(1.0, d * 0.03)));
    for (int h = 0; h < 12; ++h) {
        const qreal a = h * M_PI / 6;
        // Ticks run inwards from 0.36 d, longer at 12, 3, 6 and 9. Sine for x and minus cosine for
        // y let h = 0 point up and count clockwise.
        const qreal r1 = d * 0.36, r2 = d * (h % 3 == 0 ? 0.27 : 0.31);
        p.drawLine(QPointF(c.x() + r1 * qSin(a), c.y() - r1 * qCos(a)), QPointF(c.x() + r2 * qSin(a), c.y() - r2 * qCos(a)));
    }
    p.setPen(QPen(blue, qMax<qreal>(1.5, d * 0.06), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, QPointF(c.x(), c.y() - d * 0.28));                    // minute hand at twelve
    p.setPen(QPen(orange, qMax<qreal>(1.5, d * 0.07), Qt::SolidLine, Qt::RoundCap));
    // 60 degrees times 1.5 is 90, so the hand points to three.
    p.drawLine(c, QPointF(c.x() + d * 0.2 * qSin(M_PI / 3 * 1.5), c.y() - d * 0.2 * qCos(M_PI / 3 * 1.5))); // hour hand

    // The name beside it, as large as fits.
    const QRectF textBox(face.right() + margin, 0, Width - face.right() - 2 * margin, Height);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(qMax(6, int(Height * 0.55)));
    p.setFont(font);
    const QString name = QStringLiteral("Horalog");
    // The floor of 6 pixels ends the loop even where the name cannot fit.
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(name) > textBox.width()) {
        font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
    }
    p.setPen(blue);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    p.end();
    return image;
}
