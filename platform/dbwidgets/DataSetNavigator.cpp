// DataSetNavigator.cpp - TDataSetNavigator (see the header).
#include "DataSetNavigator.h"

#include "Application.h"
#include "DBConfirm.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {
// Fixed texts for one button: its object name, the glyph shown as its text (UTF-8) and its
// tooltip.
struct TButtonText {
    const char* Name;
    const char* Glyph;
    const char* Hint;
};
// Indexed by TNavigateBtn value, so the entries must stay in the enum's order; the constructor and
// the object names depend on it.
constexpr TButtonText ButtonTexts[NAVIGATOR_BUTTON_COUNT] = {
    {"nbFirst", "|\u25C0", "First record"}, {"nbPrior", "\u25C0", "Prior record"},
    {"nbNext", "\u25B6", "Next record"},    {"nbLast", "\u25B6|", "Last record"},
    {"nbInsert", "+", "Insert record"},     {"nbDelete", "\u2212", "Delete record"},
    {"nbEdit", "\u25B2", "Edit record"},    {"nbPost", "\u2714", "Post edit"},
    {"nbCancel", "\u2716", "Cancel edit"},  {"nbRefresh", "\u21BB", "Refresh data"},
};

// A set holding every TNavigateBtn from 0 to NAVIGATOR_BUTTON_COUNT - 1, used as the default
// visible set.
TNavButtonSet AllButtons() {
    TNavButtonSet S;
    for (int I = 0; I < NAVIGATOR_BUTTON_COUNT; ++I) S.Include(TNavigateBtn(I));
    return S;
}
}  // namespace

// FVisibleButtons starts as every button, which matches the new buttons being visible, so no
// SetVisibleButtons call is needed here.
TDataSetNavigator::TDataSetNavigator(QWidget* Parent) : QWidget(Parent), FVisibleButtons(AllButtons()) {
    setObjectName(QStringLiteral("navDataSet"));
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    for (int I = 0; I < NAVIGATOR_BUTTON_COUNT; ++I) {
        auto* B = new QToolButton(this);
        B->setObjectName(QString::fromLatin1(ButtonTexts[I].Name));
        B->setText(QString::fromUtf8(ButtonTexts[I].Glyph));
        B->setToolTip(QString::fromLatin1(ButtonTexts[I].Hint));
        B->setFocusPolicy(Qt::NoFocus);
        B->setFixedSize(NAVIGATOR_BUTTON_SIZE, NAVIGATOR_BUTTON_SIZE);
        const auto Btn = TNavigateBtn(I);
        // Btn is captured by value, so each lambda keeps its own button. With this as the context
        // object, Qt drops the connection when the navigator is destroyed.
        connect(B, &QToolButton::clicked, this, [this, Btn] { BtnClick(Btn); });
        Layout->addWidget(B);
        // FButtons is filled in enum order; Button(), SetVisibleButtons and UpdateButtons index it
        // by TNavigateBtn.
        FButtons[size_t(I)] = B;
    }
    Layout->addStretch(1);
    // No data set is linked yet, so this leaves every button disabled.
    UpdateButtons();
}

// Detaches from the data set while the navigator is still whole, so no data event reaches
// DataEvent and UpdateButtons after the destructor has begun.
TDataSetNavigator::~TDataSetNavigator() { TDataLink::SetDataSet(nullptr); }

void TDataSetNavigator::SetDataSet(TDataSet* DataSet) {
    TDataLink::SetDataSet(DataSet);
    UpdateButtons();
}

void TDataSetNavigator::SetVisibleButtons(TNavButtonSet Value) {
    FVisibleButtons = Value;
    // Relies on the constructor having filled every FButtons slot.
    for (int I = 0; I < NAVIGATOR_BUTTON_COUNT; ++I) FButtons[size_t(I)]->setVisible(Value.Contains(TNavigateBtn(I)));
}

void TDataSetNavigator::DataEvent(TDataEvent, qintptr) { UpdateButtons(); }

void TDataSetNavigator::UpdateButtons() {
    // Every button starts disabled; with no set, a closed set or an early exit from the lambda,
    // they all stay that way.
    bool On[NAVIGATOR_BUTTON_COUNT] = {};
    GuardedCall([&] {
        TDataSet* D = DataSet();
        if (!D || !D->Active()) return;
        const TDataSetState S = D->State();
        const bool Editing = S == dsEdit || S == dsInsert;
        const bool Empty = D->IsEmpty();
        const bool CanModify = D->CanModify();
        // At Bof both backward buttons go off, and at Eof both forward ones. An empty open set is
        // usually at both, leaving all four disabled.
        On[nbFirst] = On[nbPrior] = !D->Bof();
        On[nbNext] = On[nbLast] = !D->Eof();
        On[nbInsert] = CanModify;
        On[nbDelete] = CanModify && !Empty;
        On[nbEdit] = S == dsBrowse && !Empty;
        On[nbPost] = On[nbCancel] = Editing;
        On[nbRefresh] = true;
    });
    // Applied to every button in one pass, outside the guarded block, so the buttons always get a
    // defined state.
    for (int I = 0; I < NAVIGATOR_BUTTON_COUNT; ++I) FButtons[size_t(I)]->setEnabled(On[I]);
}

void TDataSetNavigator::BtnClick(TNavigateBtn Btn) {
    GuardedCall([&] {
        TDataSet* D = DataSet();
        if (!D) return;
        // If BeforeAction throws, the lambda ends here, so neither the delete question, the action
        // nor OnClick runs.
        if (BeforeAction) BeforeAction(Btn);
        switch (Btn) {
        case nbFirst: D->First(); break;
        case nbPrior: D->Prior(); break;
        case nbNext: D->Next(); break;
        case nbLast: D->Last(); break;
        case nbInsert: D->Insert(); break;
        case nbDelete:
            // A declined question returns from the lambda, skipping both Delete and OnClick.
            if (FConfirmDelete && !DBConfirm().Confirm(this, QString::fromLatin1(RS_DELETE_RECORD_QUESTION))) return;
            D->Delete();
            break;
        case nbEdit: D->Edit(); break;
        case nbPost: D->Post(); break;
        case nbCancel: D->Cancel(); break;
        case nbRefresh: D->Refresh(); break;
        }
        // Reached only when the action returned normally.
        if (OnClick) OnClick(Btn);
    });
    // Runs even when the lambda returned early, for example after a declined delete, so the
    // buttons follow the set's current state.
    UpdateButtons();
}
