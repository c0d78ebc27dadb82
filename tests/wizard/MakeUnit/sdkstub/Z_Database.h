// Z_Database.h (test stand-in) - the database-bound object and list as
// generated units use them, until the kernel's unit lands. Only for
// compiling generated source with -fsyntax-only.
#pragma once

#include "DB.h"
#include "Z_Base.h"

extern QString Z_DBConnection;
extern QString Z_DBUsername;
extern QString Z_DBPassword;

class TDBZorbel : public TZorbel {
    Z_DECLARE_CLASS(TDBZorbel, TZorbel)
public:
    TDataSet* Dataset() const;
    virtual void SetKeyField(const QString& Value);
    void SetDataStatement(const QString& Value);
    virtual TDataSet* GetData();
    virtual bool GetIsMultiKey();

protected:
    virtual void _Clear();
    virtual bool _Delete();
    virtual void _Initialize();
    virtual void _Read(quint8 DataLevel);
    virtual void _Write(qint32 ObjectLevel);
    TDBZorbel() = default;
    ~TDBZorbel() override = default;
};

class TDBZorbelList : public TZorbelList {
    Z_DECLARE_CLASS(TDBZorbelList, TZorbelList)
public:
    void SetZorbelKeyField(const QString& Value);
    void SetDataStatement(const QString& Value);
    void SetCluster(const Variant& Value);
    void SetClustered(bool Value);
    void SetClusterField(const QString& Value);
    void SetClusterName(const QString& Value);

protected:
    TDBZorbelList() = default;
    ~TDBZorbelList() override = default;
};
