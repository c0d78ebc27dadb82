// fSplash.h - TfrmSplash, the about box: a frameless window with the
// banner, the product name, the maker's web address as a link and a Close
// button. Dragging the window's surface (anywhere but the link) moves it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;

inline constexpr char RS_SPLASH_TITLE[] = "Zorbels® Explorer";
inline constexpr char RS_SPLASH_INFO[] = "For more information on Zorbels®, please visit our website at:";
inline constexpr char RS_SPLASH_CLOSE[] = "&Close";
inline constexpr char RS_SPLASH_CLOSE_HINT[] = "Close this dialog";
inline constexpr char SPLASH_BANNER_RESOURCE[] = ":/explorer/banner.jpg";

class TfrmSplash : public QDialog {
public:
    explicit TfrmSplash(QWidget* Parent = nullptr);

    QFrame* Shape1;
    QLabel *Image1, *Label1, *Label2, *lblURL;
    QPushButton* btn;

    // Runs the main window's web action.
    void lblURLClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool FDragging = false;
    QPoint FDragOffset;
};

// Creates a form with Factory, shows it modally and frees it afterwards,
// also when showing fails.
void ShowAboutBox(const std::function<QDialog*()>& Factory);
