// fDataExplorer.h - TfrmDataExplorer, the window that will browse and edit
// the stored objects of one class. For now it knows its class, carries the
// caption "<class> - DataExplorer" and keeps the main window's Window menu
// in step when it is shown and destroyed.
#pragma once

#include <QWidget>

inline constexpr char RSF_DATAEXPLORER_CAPTION[] = "%1 - DataExplorer";

class TfrmDataExplorer : public QWidget {
public:
    explicit TfrmDataExplorer(QWidget* Parent = nullptr);
    ~TfrmDataExplorer() override;

    // Binds the window to the registered class named Name (any case); the
    // caption uses the class's own spelling.
    void SetZorbelClassName(const QString& Name);
    QString ZorbelClassName() const { return FZorbelClassName; }
    // Opens the class's data (nothing yet).
    void OpenData();
    // True when the window shows the class Name (any case).
    bool ShowsClass(const QString& Name) const;

    // The MDI frame holding the window, set by the main window (not owned).
    QWidget* Frame = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QString FZorbelClassName;
};
