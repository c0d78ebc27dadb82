// Exceptions.h - the run-time layer's exception hierarchy.
//
// Every error that the framework raises is an Exception (or a descendant)
// carrying a message text and a help context. ClassName() answers the name a
// user sees in error boxes and debug lines ("EListError", "EZorbelError"),
// so each class overrides it through Z_EXCEPTION_CLASS.
//
// EAbort is the silent abort: it ends an operation that was refused or
// cancelled, and the application layer swallows it instead of showing it.
#pragma once

#include <QString>
#include <exception>


class Exception : public std::exception {
public:
    explicit Exception(const QString& Msg, int HelpContext = 0);
    ~Exception() override;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    // The message as the user sees it.
    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& Msg);
    int HelpContext() const { return FHelpContext; }

    // The class name of the most derived exception class.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }

    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
    int FHelpContext = 0;
};

// Declares a descendant that adds nothing but its class name.
#define Z_EXCEPTION_CLASS(Name, Base)                                       \
    class Name : public Base {                                              \
    public:                                                                 \
        using Base::Base;                                                   \
        QString ClassName() const override { return QStringLiteral(#Name); } \
    }

Z_EXCEPTION_CLASS(EAbort, Exception);         // the silent abort
Z_EXCEPTION_CLASS(EConvertError, Exception);  // a value that cannot be converted or formatted
Z_EXCEPTION_CLASS(EVariantError, Exception);  // an operation a variant's kind does not support
Z_EXCEPTION_CLASS(EListError, Exception);     // list and string-list index errors
Z_EXCEPTION_CLASS(ERangeError, Exception);    // a value outside its range
Z_EXCEPTION_CLASS(EIntError, Exception);
Z_EXCEPTION_CLASS(EIntOverflow, EIntError);   // an integer conversion that overflows
Z_EXCEPTION_CLASS(EMathError, Exception);
Z_EXCEPTION_CLASS(EOverflow, EMathError);     // a float conversion that overflows
Z_EXCEPTION_CLASS(EInvalidCast, Exception);
Z_EXCEPTION_CLASS(EInvalidOperation, Exception);
Z_EXCEPTION_CLASS(EDatabaseError, Exception); // the dataset layer's errors
Z_EXCEPTION_CLASS(EOSError, Exception);       // a failed call of the operating system
Z_EXCEPTION_CLASS(EAbstractError, Exception); // a call of an operation a class did not implement

// Raises EAbstractError "Abstract Error" (an abstract operation was called).
[[noreturn]] void AbstractError();

// The silent abort: raises EAbort with the text "Operation aborted".
[[noreturn]] void Abort();

// "List index out of bounds (%d)", as the list classes raise it.
[[noreturn]] void RaiseListIndexError(qint64 Index);

