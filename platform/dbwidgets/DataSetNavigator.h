// DataSetNavigator.h - TDataSetNavigator: a row of buttons that move a
// dataset's cursor and edit its records.
//
// Buttons (object names "nbFirst" ... "nbRefresh", in TNavigateBtn order):
// first, prior, next, last, insert, delete, edit, post, cancel, refresh.
// VisibleButtons chooses which show (all by default). A button is enabled
// when its action makes sense (read again at every data event of the set):
//   first, prior    the set is open and not at Bof
//   next, last      the set is open and not at Eof
//   insert          open and CanModify
//   delete          open, CanModify and not empty
//   edit            browsing and not empty
//   post, cancel    editing or inserting
//   refresh         open
// Without an open set every button is disabled.
//
// Delete asks "Delete record?" (DBConfirm) first while ConfirmDelete is set
// (the default). BeforeAction runs before every action (before the delete
// question too); when it raises, the click does nothing more. A failing
// action goes to the error box. The buttons take
// no focus, so a grid beside the navigator keeps its editor and its insert.
//
// GUI thread only; no exception leaves a Qt handler.
#pragma once

#include "DB.h"
#include "Sets.h"

#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TNavButtonSet = TSet<TNavigateBtn, 10>;

inline constexpr int NAVIGATOR_BUTTON_COUNT = 10;
// Each button's square side in pixels.
inline constexpr int NAVIGATOR_BUTTON_SIZE = 25;

class TDataSetNavigator : public QWidget, private TDataLink {
public:
    explicit TDataSetNavigator(QWidget* Parent = nullptr);
    ~TDataSetNavigator() override;

    TDataSet* DataSet() const { return TDataLink::DataSet(); }
    void SetDataSet(TDataSet* DataSet);

    TNavButtonSet VisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(TNavButtonSet Value);
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool Value) { FConfirmDelete = Value; }

    QToolButton* Button(TNavigateBtn Btn) const { return FButtons[size_t(Btn)]; }
    // Runs BeforeAction, Btn's action as a click does (errors to the error
    // box), then OnClick.
    void BtnClick(TNavigateBtn Btn);
    std::function<void(TNavigateBtn)> BeforeAction;
    std::function<void(TNavigateBtn)> OnClick;
    // Enables the buttons by the set's state now.
    void UpdateButtons();

private:
    void DataEvent(TDataEvent Event, qintptr Info) override;

    std::array<QToolButton*, NAVIGATOR_BUTTON_COUNT> FButtons{};
    TNavButtonSet FVisibleButtons;
    bool FConfirmDelete = true;
};
