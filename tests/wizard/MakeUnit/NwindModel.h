// NwindModel.h - a hand-serialised class model of four tables of the
// nwind sample database (Customers, Employees, Orders, Shippers), as the
// analysis builds it: values, references and the reverse lists.
#pragma once

#include "uUnitStruct.h"

namespace ztest {

// The fields from Size on have defaults, so each row in BuildNwindModel only lists what differs.
// FieldType 0 means no field type is set. In the model, Kind 1 rows name the table and key field
// they point to. Kind 2 rows name the Orders field that points back, and Derived is set on them.
struct TPropSpec {
    const char* Name;
    const char* Field;
    int FieldType;
    quint8 Kind;
    const char* DataType;
    int Size = 0;
    bool ReadOnly = false;
    const char* Default = nullptr;  // nullptr: the type code's default
    const char* RefTable = "";
    const char* RefField = "";
    bool Derived = false;
};

// The default is chosen in order: an explicit Default wins; otherwise FieldTypeDefaults(FieldType)
// is used; with FieldType 0, the property keeps its own Default(). For example, Freight (type 5,
// no Default) gets FieldTypeDefaults(5).
inline TPropertyItem* AddProperty(TClassItem* C, const TPropSpec& S) {
    TPropertyItem* P = C->Properties()->Add();
    P->SetKind(S.Kind);
    P->SetName(QString::fromUtf8(S.Name));
    P->SetFieldName(QString::fromUtf8(S.Field));
    if (S.FieldType)
        P->SetFieldType(S.FieldType);
    P->SetDataType(QString::fromUtf8(S.DataType));
    P->SetReadOnly(S.ReadOnly);
    P->SetSize(S.Size);
    P->SetDefault(S.Default ? QString::fromUtf8(S.Default)
                            : (S.FieldType ? FieldTypeDefaults(S.FieldType) : P->Default()));
    P->SetReferencedTable(QString::fromUtf8(S.RefTable));
    P->SetReferencedField(QString::fromUtf8(S.RefField));
    P->SetDerived(S.Derived);
    return P;
}

// The class name is "T" plus MakeValidName(Table), and MakeUniqueClassName may then change it if
// it clashes with a class already there. Properties are added in list order.
inline TClassItem* AddClass(const QString& Table, const QString& Keys, std::initializer_list<TPropSpec> Props) {
    TClassItem* C = ClassItems()->Add();
    C->SetClassName(QStringLiteral("T") + MakeValidName(Table));
    C->MakeUniqueClassName();
    C->SetTable(Table);
    C->SetKeyFields(Keys);
    for (const TPropSpec& S : Props)
        AddProperty(C, S);
    return C;
}

// Replaces the global model by the nwind model.
inline void BuildNwindModel() {
    // The model is global, so clearing it first keeps repeated calls from adding the classes
    // twice.
    ClassItems()->Clear();
    AddClass(QStringLiteral("Customers"), QStringLiteral("CustomerID;"),
             {{"CustomerID", "CustomerID", 10, 0, "string", 5},
              {"CompanyName", "CompanyName", 10, 0, "string", 40},
              {"ContactName", "ContactName", 10, 0, "string", 30},
              {"City", "City", 10, 0, "string", 15},
              {"Ordersses", "CustomerID", 0, 2, "TOrdersses", 0, false, "nil", "Orders", "CustomerID", true}});
    AddClass(QStringLiteral("Employees"), QStringLiteral("EmployeeID;"),
             {{"EmployeeID", "EmployeeID", 4, 0, "integer"},
              {"LastName", "LastName", 10, 0, "string", 20},
              {"BirthDate", "BirthDate", 8, 0, "TDateTime"},
              {"Notes", "Notes", 12, 0, "TStringList"},
              {"Ordersses", "EmployeeID", 0, 2, "TOrdersses", 0, false, "nil", "Orders", "EmployeeID", true}});
    // OrderID and the EmployeeID reference are read-only. ShipVia points at Shippers.ShipperID,
    // and the Shippers list matches back on the ShipVia field.
    AddClass(QStringLiteral("Orders"), QStringLiteral("OrderID;"),
             {{"OrderID", "OrderID", 4, 0, "integer", 0, true},
              {"CustomerID", "CustomerID", 10, 1, "TCustomers", 0, false, "nil", "Customers", "CustomerID"},
              {"EmployeeID", "EmployeeID", 4, 1, "TEmployees", 0, true, "nil", "Employees", "EmployeeID"},
              {"OrderDate", "OrderDate", 8, 0, "TDateTime"},
              {"ShipVia", "ShipVia", 4, 1, "TShippers", 0, false, "nil", "Shippers", "ShipperID"},
              {"Freight", "Freight", 5, 0, "currency"},
              {"ShipName", "ShipName", 10, 0, "string", 40}});
    AddClass(QStringLiteral("Shippers"), QStringLiteral("ShipperID;"),
             {{"ShipperID", "ShipperID", 4, 0, "integer"},
              {"CompanyName", "CompanyName", 10, 0, "string", 40},
              {"Phone", "Phone", 10, 0, "string", 24},
              {"Ordersses", "ShipperID", 0, 2, "TOrdersses", 0, false, "nil", "Orders", "ShipVia", true}});
}

}  // namespace ztest
