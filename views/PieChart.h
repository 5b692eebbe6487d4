#pragma once
// The three-dimensional pie of the cost and person pages (TPieGeometry lays it out): slices in
// hatch patterns over light grey (the cost page: pattern by the slice's position, six in turn)
// or in given colours (the person page), labels with a line to their slice, no legend, no
// title. A click on a slice reports its index; one slice can be highlighted. Main thread only.
#include "views/PieGeometry.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QWidget>

class TPieChart : public QWidget {
    Q_OBJECT
public:
    explicit TPieChart(QWidget *parent = nullptr);

    // The slices; an empty Colours list draws the hatch patterns.
    void SetSlices(const QVector<double> &Values, const QStringList &Names, const QVector<QColor> &Colours = {});
    void Clear();
    int SliceCount() const { return fValues.size(); }
    const TPieGeometry &Geometry() const { return fGeometry; }

    void SetElevation(int Elevation);
    int Elevation() const { return fElevation; }
    // The rotation angle in degrees (TPieGeometry::RotationAngle of the up-down position).
    void SetRotation(int Angle);
    int Rotation() const { return fRotation; }
    void SetHighlight(int Slice);
    int Highlight() const { return fHighlight; }
    void SetLabelWithPercent(bool On);
    bool LabelWithPercent() const { return fWithPercent; }

    // The light grey of the hatched slices.
    static QColor HatchBackground() { return QColor(0xDC, 0xDC, 0xDC); }

signals:
    void SliceClicked(int Slice); // -1: no slice under the pointer

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void paintPie(QPainter &p) const;
    QBrush brushOf(int Slice) const;
    QColor colourOf(int Slice) const;

    TPieGeometry fGeometry;
    QVector<double> fValues;
    QStringList fNames;
    QVector<QColor> fColours;
    int fElevation = TPieGeometry::StartElevation;
    int fRotation = 0;
    int fHighlight = -1;
    bool fWithPercent = false;
    // The pie as last drawn; emptied by every change of its layout.
    QPixmap fPicture;
    // The size of each label drawn in the widget's font.
    QHash<QString, QSizeF> fLabelSizes;
};
