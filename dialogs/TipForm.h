#pragma once
// The daily tips "Tages Tip": seventeen tips shown one at a time in a window that stays on top
// and is not modal; automatically after the login while wanted, and from the help menu. The
// number of the next tip and whether tips come automatically are shared by all users of the
// database (rows "Tip.TipNo" and "Tip.TipAuto"). One instance, FormTip, made at start-up and
// reused. Main thread only.
#include <QDialog>
#include <QImage>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QUrl;
class TDataMain;

class TFormTip : public QDialog {
    Q_OBJECT
public:
    static constexpr int TipCount = 17;

    // Reads the tip number and the automatic showing from the database.
    explicit TFormTip(TDataMain *DataModule, QWidget *parent = nullptr);
    ~TFormTip() override;

    // Title and text of a tip (1..17) as the window shows them.
    static QString TipTitle(int No);
    static QString TipText(int No);

    // From the help menu: the current tip, without the box that switches the tips off.
    void ShowTip();
    // After the login: the current tip with that box, only while automatic tips are on.
    void ShowAutoTip();
    // The vendor's product page in the desktop's browser.
    void GoWWWBrandvik();
    // The address GoWWWBrandvik opens (a setting of the build).
    static QString ProductPage();

    void ButtonNextTipClick();
    void ButtonCloseClick();

    int TipNo = 1;
    bool TipAuto = true;

    // Opens an address; the desktop's browser unless a test sets it.
    std::function<bool(const QUrl &Url)> OpenUrl;

    // ---- Controls
    QLabel *ImageLogo = nullptr;
    QLabel *LabelTipNo = nullptr;
    QLabel *LabelTitle = nullptr;
    QLabel *LabelText = nullptr;
    QCheckBox *CheckBoxHideTip = nullptr;
    QPushButton *ButtonNextTip = nullptr;
    QPushButton *ButtonClose = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void displayTip();
    TDataMain *dataModule() const;

    TDataMain *fDataModule = nullptr;
    QImage fBackground;
};

// The program's tips window; set by the start-up, null before and after.
extern TFormTip *FormTip;
