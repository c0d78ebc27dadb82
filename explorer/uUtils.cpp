// uUtils.cpp - node texts and object properties by name.
#include "uUtils.h"

#include "ClassInfo.h"
#include "Z_Base.h"

#include <QTreeWidgetItem>

namespace {
QString TextBefore(const QString& S, QChar C) {
    const qsizetype P = S.indexOf(C);
    return P < 0 ? S : S.left(P).trimmed();
}
}  // namespace

QString TextBeforeParen(const QString& S) { return TextBefore(S, QLatin1Char('(')); }

QString TextBeforeColon(const QString& S) { return TextBefore(S, QLatin1Char(':')); }

// Example: "Owner: TCustomer (TBaseZorbel)" loses everything up to the last ":" to give "
// TCustomer (TBaseZorbel)", is cut at "(" and trimmed to "TCustomer"; "Name: String" gives
// "String".
QString NodeClassName(const QString& S) {
    QString T = S;
    const qsizetype Colon = T.lastIndexOf(QLatin1Char(':'));
    if (Colon >= 0) T = T.mid(Colon + 1);
    const qsizetype Paren = T.indexOf(QLatin1Char('('));
    if (Paren >= 0) T = T.left(Paren);
    return T.trimmed();
}

bool IsRecursiveNode(const QTreeWidgetItem* N) {
    // Iterative form of: N repeats a class above it, or its parent is recursive.
    for (; N; N = N->parent()) {
        const QString K = NodeClassName(N->text(0));
        for (const QTreeWidgetItem* Up = N->parent(); Up; Up = Up->parent())
            if (NodeClassName(Up->text(0)) == K) return true;
    }
    return false;
}

TObject* GetObjectPropByName(TObject* O, const QString& Name) {
    if (!O) return nullptr;
    const QString Wanted = Name.trimmed().toUpper();
    for (const TPropInfo* P : O->ClassType()->Properties()) {
        // Only class-typed properties are compared, and the first one whose upper-cased, trimmed
        // name matches wins.
        if (P->PropType->Kind != tkClass || P->Name.trimmed().toUpper() != Wanted) continue;
        // Read through the matched property, not by the given spelling.
        const TPropValue V = P->GetValue(O);
        // get_if gives null when the value holds some other alternative, and that case answers
        // nullptr.
        const TObject* const* Obj = std::get_if<TObject*>(&V);
        return Obj ? const_cast<TObject*>(*Obj) : nullptr;
    }
    return nullptr;
}

namespace {
template<class T>
T* CheckedCast(TObject* Obj) {
    // A nil object passes unchecked, so an empty property gives nullptr rather than a cast error.
    if (!Obj) return nullptr;
    if (!Obj->Is<T>()) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return static_cast<T*>(Obj);
}
}  // namespace

TZorbelList* GetZorbelListPropByName(TObject* O, const QString& Name) {
    return CheckedCast<TZorbelList>(GetObjectPropByName(O, Name));
}

TZorbel* GetZorbelPropByName(TObject* O, const QString& Name) {
    return CheckedCast<TZorbel>(GetObjectPropByName(O, Name));
}
