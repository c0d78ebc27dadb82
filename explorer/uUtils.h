// uUtils.h - reading the class explorer's node texts, and fetching an
// object held by a published property.
//
// Node texts: a class "TCustomer (TBaseZorbel)", an object property
// "Owner: TCustomer (TBaseZorbel)", a list property "Orders[..]: TOrder",
// a value property "Name: String".
#pragma once

#include <QString>

class QTreeWidgetItem;
class TObject;
class TZorbel;
class TZorbelList;

// The part before the first "(", trimmed; S unchanged (untrimmed) without "(".
QString TextBeforeParen(const QString& S);
// The same with ":".
QString TextBeforeColon(const QString& S);
// The class a node text names: everything up to the last ":" dropped, cut
// before the first "(", trimmed.
QString NodeClassName(const QString& S);
// True when the node, or a node above it, names a class (case-sensitive)
// that occurs higher on the same path. False for nullptr.
bool IsRecursiveNode(const QTreeWidgetItem* N);

// The object held by O's published class-typed property whose trimmed name
// equals Name trimmed, without regard to case; nullptr for a nil O, no
// such property, or a property holding none.
TObject* GetObjectPropByName(TObject* O, const QString& Name);
// The same, checked: EInvalidCast "Invalid class typecast" when the object
// is not a TZorbelList / TZorbel.
TZorbelList* GetZorbelListPropByName(TObject* O, const QString& Name);
TZorbel* GetZorbelPropByName(TObject* O, const QString& Name);
