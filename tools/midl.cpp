// midl.cpp - the IDL compiler: reads the IDL subset the COM wizard writes and
// writes its type library in our JSON format (platform/com/TypeLib.h).
//
//   midl <x.idl> [/newtlb] [/nologo] [/no_def_idir] [/out <folder>]
//
// The switches other than /out are accepted and ignored. Success: exit 0
// and <folder>/<idl base name>.tlb (default folder: the IDL's), written
// atomically. Any error: one line "<idl path>(<line>) : error MIDL<nnnn> :
// <text>" on standard output, exit 1, no file written.
//
// Imports: "stdole2.tlb" is built in (IUnknown, IDispatch); any other
// importlib file is read from <this program's folder>/../lib.
#include "TypeLib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <cstdio>
#include <optional>

namespace {

// Error numbers.
constexpr int MIDL_SYNTAX = 2025;
constexpr int MIDL_UNRESOLVED_TYPE = 2011;
constexpr int MIDL_REDEFINITION = 2270;
constexpr int MIDL_DUPLICATE_UUID = 2271;
constexpr int MIDL_DUPLICATE_ID = 2272;
constexpr int MIDL_NOT_DEFINED = 2273;
constexpr int MIDL_NO_FILE = 1001;

struct TCompileError {
    int Line;
    int Code;
    QString Text;
};

enum class TTok { Word, String, Punct, End };
struct TToken {
    TTok Kind = TTok::End;
    QString Text;
    int Line = 1;
};

// Splits the whole text into words, quoted strings and one-character punctuation, counting lines
// only at '\n'. After its first character a word may also hold '-' and '.', so a uuid or a version
// such as 1.0 arrives as a single Word, while a leading '-' is Punct. Only // comments are
// skipped: a '/' that starts anything else is an unexpected character.
std::vector<TToken> Tokenize(const QString& S) {
    std::vector<TToken> R;
    int Line = 1;
    const int N = static_cast<int>(S.size());
    for (int I = 0; I < N;) {
        const QChar C = S[I];
        if (C == QLatin1Char('\n')) {
            ++Line;
            ++I;
        } else if (C.isSpace()) {
            ++I;
        } else if (C == QLatin1Char('/') && I + 1 < N && S[I + 1] == QLatin1Char('/')) {
            // Stops on the newline without consuming it, so the next pass counts the line.
            while (I < N && S[I] != QLatin1Char('\n'))
                ++I;
        } else if (C == QLatin1Char('"')) {
            int J = I + 1;
            // A string cannot span lines, and a newline before the closing quote counts as
            // unterminated; nothing is unescaped, so the first quote always ends the string.
            while (J < N && S[J] != QLatin1Char('"') && S[J] != QLatin1Char('\n'))
                ++J;
            if (J >= N || S[J] != QLatin1Char('"'))
                throw TCompileError{Line, MIDL_SYNTAX, QStringLiteral("syntax error : unterminated string")};
            // The token text excludes both quotes.
            R.push_back({TTok::String, S.mid(I + 1, J - I - 1), Line});
            I = J + 1;
        } else if (C.isLetterOrNumber() || C == QLatin1Char('_')) {
            int J = I;
            while (J < N && (S[J].isLetterOrNumber() || S[J] == QLatin1Char('_') || S[J] == QLatin1Char('-') || S[J] == QLatin1Char('.')))
                ++J;
            R.push_back({TTok::Word, S.mid(I, J - I), Line});
            I = J;
        } else if (QStringLiteral("[](){},;:*-").contains(C)) {
            R.push_back({TTok::Punct, QString(C), Line});
            ++I;
        } else {
            throw TCompileError{Line, MIDL_SYNTAX, QStringLiteral("syntax error : unexpected character '%1'").arg(C)};
        }
    }
    // The End sentinel carries the last line, so end-of-file errors point there, and Next never
    // moves past it.
    R.push_back({TTok::End, QString(), Line});
    return R;
}

// Stricter than the tokenizer's word rule: it rejects '-', '.', a leading digit and any non-ASCII
// character, so a uuid or version word can never pass as a name.
bool IsIdentifier(const QString& S) {
    if (S.isEmpty() || !(S[0].isLetter() || S[0] == QLatin1Char('_')))
        return false;
    for (QChar C : S)
        if (!(C.isLetterOrNumber() || C == QLatin1Char('_')) || C.unicode() > 127)
            return false;
    return true;
}

struct TAttr {
    QString Name;
    QString Arg;  // raw argument text ("" when none)
    int Line = 0;
};

// A recursive-descent parser that builds Lib while it checks names, uuids and member ids. Name
// lookups compare upper-cased keys, so names are case-insensitive. Parse moves Lib out, so each
// instance parses once.
class TParser {
public:
    TParser(std::vector<TToken> Tokens, QString LibFolder) : T(std::move(Tokens)), FLibFolder(std::move(LibFolder)) {}

    // The grammar is [attrs] library Name { importlib("f"); | [attrs] interface ... | [attrs]
    // coclass ... } [;] followed by end of input. The library's attributes are read before its
    // name but checked after it.
    TTypeLibrary Parse() {
        std::vector<TAttr> LA = Attributes();
        ExpectWord(QStringLiteral("library"));
        Lib.Name = Identifier();
        for (const TAttr& A : LA) {
            if (A.Name == QLatin1String("uuid"))
                Lib.LibId = Uuid(A);
            else if (A.Name == QLatin1String("helpstring"))
                Lib.Help = A.Arg;
            else if (A.Name == QLatin1String("version")) {
                // For example, "1.0" gives major 1 and minor 0; a missing or non-numeric part
                // becomes 0, so "2" gives 2.0.
                const QStringList V = A.Arg.split(QLatin1Char('.'));
                Lib.MajorVersion = static_cast<quint16>(V.value(0).toUInt());
                Lib.MinorVersion = static_cast<quint16>(V.value(1).toUInt());
            } else if (A.Name != QLatin1String("lcid"))
                Syntax(A.Line, QStringLiteral("attribute %1 not allowed on a library").arg(A.Name));
        }
        // The error points at the token after the library name.
        if (Lib.LibId.isNull())
            Syntax(Cur().Line, QStringLiteral("the library has no uuid"));
        Expect(QStringLiteral("{"));
        // An importlib may appear anywhere in the body, but its types are known only to
        // declarations after it.
        while (!IsPunct(QStringLiteral("}"))) {
            if (Cur().Kind == TTok::End)
                Syntax(Cur().Line, QStringLiteral("unexpected end of file"));
            if (IsWord(QStringLiteral("importlib"))) {
                Next();
                Expect(QStringLiteral("("));
                if (Cur().Kind != TTok::String)
                    Syntax(Cur().Line, QStringLiteral("expecting a file name"));
                const TToken FileTok = Next();
                Expect(QStringLiteral(")"));
                Expect(QStringLiteral(";"));
                Import(FileTok);
                continue;
            }
            const std::vector<TAttr> A = Attributes();
            if (IsWord(QStringLiteral("interface")))
                Interface(A);
            else if (IsWord(QStringLiteral("coclass")))
                CoClass(A);
            else
                Syntax(Cur().Line, QStringLiteral("syntax error near '%1'").arg(Cur().Text));
        }
        // Consumes '}' and an optional ';'; any text after that is an error.
        Next();
        if (IsPunct(QStringLiteral(";")))
            Next();
        if (Cur().Kind != TTok::End)
            Syntax(Cur().Line, QStringLiteral("syntax error near '%1'").arg(Cur().Text));
        // Forward-declared interfaces that were never defined are reported only after the whole
        // body, at their first forward declaration. Hash order decides which one is named when
        // there are several.
        for (auto It = Forward.cbegin(); It != Forward.cend(); ++It)
            if (!Defined.contains(It.key()))
                throw TCompileError{It.value(), MIDL_NOT_DEFINED,
                                    QStringLiteral("interface declared but not defined : %1").arg(It.key())};
        return std::move(Lib);
    }

private:
    std::vector<TToken> T;
    // P is the index of the current token and never passes the End token.
    size_t P = 0;
    QString FLibFolder;
    TTypeLibrary Lib;
    QHash<QString, int> Names;       // every type name (upper-case) -> kind 0 imported, 1 local
    QSet<QString> ImportedIntf;      // interface names known from imports (upper-case)
    QHash<QString, int> Forward;     // forward-declared interface -> line
    QSet<QString> Defined;           // interfaces defined here (upper-case)
    // Holds every uuid seen: local ones, imported types and imported library ids. A local uuid may
    // repeat none of them.
    QSet<QUuid> Uuids;

    const TToken& Cur() const { return T[P]; }
    // Returns the current token and advances, except on End, which it keeps returning.
    TToken Next() { return T[P < T.size() - 1 ? P++ : P]; }
    bool IsPunct(const QString& S) const { return Cur().Kind == TTok::Punct && Cur().Text == S; }
    bool IsWord(const QString& S) const { return Cur().Kind == TTok::Word && Cur().Text == S; }
    // Every parse error has code 2025; the "syntax error : " prefix is added unless the text
    // already begins with "syntax error".
    [[noreturn]] static void Syntax(int Line, const QString& Text) {
        throw TCompileError{Line, MIDL_SYNTAX, Text.startsWith(QLatin1String("syntax error"))
                                                   ? Text
                                                   : QStringLiteral("syntax error : ") + Text};
    }
    void Expect(const QString& S) {
        if (!IsPunct(S))
            Syntax(Cur().Line, QStringLiteral("expecting '%1' near '%2'").arg(S, Cur().Text));
        Next();
    }
    void ExpectWord(const QString& S) {
        if (!IsWord(S))
            Syntax(Cur().Line, QStringLiteral("expecting %1 near '%2'").arg(S, Cur().Text));
        Next();
    }
    QString Identifier() {
        if (Cur().Kind != TTok::Word || !IsIdentifier(Cur().Text))
            Syntax(Cur().Line, QStringLiteral("expecting an identifier near '%1'").arg(Cur().Text));
        return Next().Text;
    }

    // Returns an empty list when no '[' follows. An argument is one word, one string, or '-'
    // followed by one word, so defaultvalue(-1) gives Arg "-1". A comma may come before ']', but
    // "[]" fails because a name is required first.
    std::vector<TAttr> Attributes() {
        std::vector<TAttr> R;
        if (!IsPunct(QStringLiteral("[")))
            return R;
        Next();
        for (;;) {
            TAttr A;
            A.Line = Cur().Line;
            A.Name = Identifier();
            if (IsPunct(QStringLiteral("("))) {
                Next();
                if (IsPunct(QStringLiteral("-"))) {
                    Next();
                    A.Arg = QStringLiteral("-");
                }
                // A braced uuid fails here, because '{' is a Punct token.
                if (Cur().Kind != TTok::Word && Cur().Kind != TTok::String)
                    Syntax(Cur().Line, QStringLiteral("bad argument of %1").arg(A.Name));
                A.Arg += Next().Text;
                Expect(QStringLiteral(")"));
            }
            R.push_back(A);
            if (IsPunct(QStringLiteral(","))) {
                Next();
                if (!IsPunct(QStringLiteral("]")))  // a comma may end the list
                    continue;
            }
            Expect(QStringLiteral("]"));
            return R;
        }
    }

    // Requires the 36-character form without braces: QUuid also parses "{...}", but the length
    // check rejects those 38 characters. A second use of a uuid anywhere in the library raises
    // 2271.
    QUuid Uuid(const TAttr& A) {
        const QUuid U = QUuid::fromString(A.Arg);
        if (U.isNull() || A.Arg.size() != 36)
            Syntax(A.Line, QStringLiteral("bad uuid format : %1").arg(A.Arg));
        if (Uuids.contains(U))
            throw TCompileError{A.Line, MIDL_DUPLICATE_UUID, QStringLiteral("uuid used twice : %1").arg(A.Arg)};
        Uuids.insert(U);
        return U;
    }

    // Rejects a clash with any imported or local name, whatever its case.
    void AddName(const QString& Name, int Line) {
        if (Names.contains(Name.toUpper()))
            throw TCompileError{Line, MIDL_REDEFINITION, QStringLiteral("redefinition : %1").arg(Name)};
        Names.insert(Name.toUpper(), 1);
    }

    // "stdole2.tlb" supplies only IUnknown and IDispatch; any other file is loaded from the lib
    // folder. Imported interfaces become usable as parameter and coclass types, while other
    // imported kinds only reserve their names. Importing the same file twice raises a
    // redefinition, because its names are added again.
    void Import(const TToken& FileTok) {
        const QString File = FileTok.Text;
        QStringList Intfs;
        if (File.compare(QLatin1String("stdole2.tlb"), Qt::CaseInsensitive) == 0) {
            Intfs << QStringLiteral("IUnknown") << QStringLiteral("IDispatch");
        } else {
            QString Error;
            // QDir::filePath returns an absolute File unchanged, so an absolute import path
            // bypasses the lib folder.
            auto Imported = LoadTypeLib(QDir(FLibFolder).filePath(File), &Error);
            if (!Imported)
                throw TCompileError{FileTok.Line, MIDL_NO_FILE,
                                    QStringLiteral("cannot open import file %1 : %2").arg(File, Error)};
            for (const TTypeLibType& Ty : Imported->Types) {
                if (Ty.Kind == QLatin1String("interface"))
                    Intfs << Ty.Name;
                else if (Names.contains(Ty.Name.toUpper()))
                    throw TCompileError{FileTok.Line, MIDL_REDEFINITION, QStringLiteral("redefinition : %1").arg(Ty.Name)};
                else
                    Names.insert(Ty.Name.toUpper(), 0);
                // Imported uuids are added without a clash check; only later local uuids are
                // tested against them.
                Uuids.insert(Ty.Uuid);
            }
            Uuids.insert(Imported->LibId);
        }
        for (const QString& I : Intfs) {
            if (Names.contains(I.toUpper()))
                throw TCompileError{FileTok.Line, MIDL_REDEFINITION, QStringLiteral("redefinition : %1").arg(I)};
            Names.insert(I.toUpper(), 0);
            ImportedIntf.insert(I.toUpper());
        }
        Lib.Imports << File;
    }

    // Counts as an interface type only if imported, forward-declared or defined so far; coclasses
    // and imported non-interface types never count.
    bool KnownInterface(const QString& Name) const {
        const QString U = Name.toUpper();
        return ImportedIntf.contains(U) || Forward.contains(U) || Defined.contains(U);
    }

    // A forward declaration records its name and line. A definition is refused if the name was
    // already defined or taken by anything other than its own forward declaration. The base
    // interface is checked only by its exact spelling, not against the imports.
    void Interface(const std::vector<TAttr>& A) {
        const int Line = Cur().Line;
        Next();
        const QString Name = Identifier();
        if (IsPunct(QStringLiteral(";"))) {  // forward declaration
            Next();
            if (!A.empty())
                Syntax(Line, QStringLiteral("attributes on a forward declaration"));
            // A repeated forward declaration, or one after the definition, does nothing; the first
            // one's line is kept.
            if (Forward.contains(Name.toUpper()) || Defined.contains(Name.toUpper()))
                return;
            AddName(Name, Line);
            Forward.insert(Name.toUpper(), Line);
            return;
        }
        // For example, "interface IFoo;" followed by "interface IFoo {...}" passes, and AddName is
        // skipped because the forward declaration already reserved the name.
        if (Defined.contains(Name.toUpper()) || (Names.contains(Name.toUpper()) && !Forward.contains(Name.toUpper())))
            throw TCompileError{Line, MIDL_REDEFINITION, QStringLiteral("redefinition : %1").arg(Name)};
        if (!Forward.contains(Name.toUpper()))
            AddName(Name, Line);
        TTypeLibType Ty;
        Ty.Kind = QStringLiteral("interface");
        Ty.Name = Name;
        for (const TAttr& At : A) {
            if (At.Name == QLatin1String("uuid"))
                Ty.Uuid = Uuid(At);
            else if (At.Name == QLatin1String("helpstring"))
                Ty.Help = At.Arg;
            else if (At.Name == QLatin1String("oleautomation") || At.Name == QLatin1String("dual"))
                Ty.Flags << At.Name;
            else
                Syntax(At.Line, QStringLiteral("attribute %1 not allowed on an interface").arg(At.Name));
        }
        if (Ty.Uuid.isNull())
            Syntax(Line, QStringLiteral("interface %1 has no uuid").arg(Name));
        Expect(QStringLiteral(":"));
        Ty.Base = Identifier();
        if (Ty.Base != QLatin1String("IDispatch"))
            throw TCompileError{Line, MIDL_UNRESOLVED_TYPE, QStringLiteral("base interface must be IDispatch : %1").arg(Ty.Base)};
        // Inserted before the members are read, so a parameter may have type IFoo** inside IFoo.
        Defined.insert(Name.toUpper());  // members may refer to the interface itself
        Expect(QStringLiteral("{"));
        // The functions from InheritedDispatchFuncs are not entered in Ids, so no clash is checked
        // against their ids.
        Ty.Functions = InheritedDispatchFuncs();
        QHash<qint32, QStringList> Ids;  // id -> kinds used
        // Members without an id get consecutive ids from 0x60020000, counted per interface. An
        // explicit id does not move the counter, so it may collide with a later automatic id.
        qint32 NextAuto = 0x60020000;
        while (!IsPunct(QStringLiteral("}"))) {
            TTypeLibFunc F = Member(NextAuto);
            QStringList& Kinds = Ids[F.MemberId];
            // A propget and a propput may share an id; a kind may not repeat, and a method shares
            // with nothing. So [id(1), propget] X followed by [id(1), propput] X passes, but a
            // third member [id(1)] M raises 2272. Names are not compared.
            const bool Clash = !Kinds.isEmpty() && (Kinds.contains(F.InvKind) || F.InvKind == QLatin1String("method") ||
                                                    Kinds.contains(QStringLiteral("method")));
            // FuncLine is the line of the member's return type, after its attributes.
            if (Clash)
                throw TCompileError{FuncLine, MIDL_DUPLICATE_ID,
                                    QStringLiteral("duplicate id : %1 (member %2)").arg(F.MemberId).arg(F.Name)};
            Kinds << F.InvKind;
            Ty.Functions.push_back(std::move(F));
        }
        Next();
        if (IsPunct(QStringLiteral(";")))
            Next();
        Lib.Types.push_back(std::move(Ty));
    }

    // Set by each Member call and read straight after it returns, because Member returns only the
    // function.
    int FuncLine = 0;

    // Parses [attrs] HRESULT [_stdcall] Name( void | nothing | params );. The result type is the
    // retval parameter's type minus its last '*': "long*" gives "long" and "IFoo**" gives "IFoo*".
    // With several retval parameters, the last one wins.
    TTypeLibFunc Member(qint32& NextAuto) {
        const std::vector<TAttr> A = Attributes();
        FuncLine = Cur().Line;
        TTypeLibFunc F;
        F.InvKind = QStringLiteral("method");
        bool HasId = false;
        for (const TAttr& At : A) {
            if (At.Name == QLatin1String("propget") || At.Name == QLatin1String("propput"))
                F.InvKind = At.Name;
            else if (At.Name == QLatin1String("id")) {
                bool Ok = false;
                // Ids are hex with a 0x prefix or decimal, up to 0xFFFFFFFF, and keep their 32-bit
                // pattern: 4294967295 is stored as -1. Written as "-1", the value parses but fails
                // the V < 0 check.
                const qint64 V = At.Arg.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                     ? At.Arg.mid(2).toLongLong(&Ok, 16)
                                     : At.Arg.toLongLong(&Ok, 10);
                if (!Ok || V < 0 || V > 0xFFFFFFFFLL)
                    Syntax(At.Line, QStringLiteral("bad id : %1").arg(At.Arg));
                F.MemberId = static_cast<qint32>(static_cast<quint32>(V));
                HasId = true;
            } else if (At.Name == QLatin1String("helpstring"))
                F.Help = At.Arg;
            else if (At.Name == QLatin1String("uidefault") || At.Name == QLatin1String("default"))
                F.Flags << At.Name;
            else
                Syntax(At.Line, QStringLiteral("attribute %1 not allowed on a member").arg(At.Name));
        }
        if (!HasId)
            F.MemberId = NextAuto++;
        // The return type must be spelled exactly HRESULT.
        ExpectWord(QStringLiteral("HRESULT"));
        if (IsWord(QStringLiteral("_stdcall")))
            Next();
        F.Name = Identifier();
        Expect(QStringLiteral("("));
        if (IsWord(QStringLiteral("void"))) {
            Next();
        } else if (!IsPunct(QStringLiteral(")"))) {
            for (;;) {
                F.Params.push_back(Param());
                if (F.Params.back().Flags.contains(QStringLiteral("retval")))
                    F.Result = F.Params.back().Type.chopped(1).trimmed();
                if (!IsPunct(QStringLiteral(",")))
                    break;
                Next();
            }
        }
        Expect(QStringLiteral(")"));
        Expect(QStringLiteral(";"));
        return F;
    }

    // in, out, retval and optional are accepted only without an argument. defaultvalue needs a
    // base-10 integer, so "0x10" is refused, and it is stored as the flag text "defaultvalue(n)".
    // The type, its stars and the name follow.
    TTypeLibParam Param() {
        const std::vector<TAttr> A = Attributes();
        TTypeLibParam R;
        for (const TAttr& At : A) {
            static const QStringList Plain{QStringLiteral("in"), QStringLiteral("out"), QStringLiteral("retval"),
                                           QStringLiteral("optional")};
            if (Plain.contains(At.Name) && At.Arg.isEmpty())
                R.Flags << At.Name;
            else if (At.Name == QLatin1String("defaultvalue")) {
                bool Ok = false;
                At.Arg.toLongLong(&Ok);
                if (!Ok)
                    Syntax(At.Line, QStringLiteral("defaultvalue needs an integer : %1").arg(At.Arg));
                R.Flags << QStringLiteral("defaultvalue(%1)").arg(At.Arg);
            } else
                Syntax(At.Line, QStringLiteral("attribute %1 not allowed on a parameter").arg(At.Name));
        }
        const int Line = Cur().Line;
        QString Base;
        // "unsigned char" is the only two-word type.
        if (IsWord(QStringLiteral("unsigned"))) {
            Next();
            ExpectWord(QStringLiteral("char"));
            Base = QStringLiteral("unsigned char");
        } else {
            Base = Identifier();
        }
        int Stars = 0;
        while (IsPunct(QStringLiteral("*"))) {
            Next();
            ++Stars;
        }
        // Value types have no star as inputs and exactly one as outputs. Interfaces take one or
        // two stars as inputs and exactly two as outputs. So [out, retval] long* and [in] IFoo*
        // pass, while [in] long* and [out] IFoo* fail. Only "out" counts here, not "retval".
        static const QStringList Values{QStringLiteral("long"),     QStringLiteral("short"),
                                        QStringLiteral("unsigned char"), QStringLiteral("BSTR"),
                                        QStringLiteral("VARIANT_BOOL"), QStringLiteral("CURRENCY"),
                                        QStringLiteral("DATE"),     QStringLiteral("double"),
                                        QStringLiteral("float"),    QStringLiteral("GUID"),
                                        QStringLiteral("VARIANT")};
        const bool Out = R.Flags.contains(QStringLiteral("out"));
        if (Values.contains(Base)) {
            if (Stars > (Out ? 1 : 0) || (Out && Stars == 0))
                Syntax(Line, QStringLiteral("bad pointer level for %1").arg(Base));
        } else if (Base.startsWith(QLatin1Char('I')) && KnownInterface(Base)) {
            if (Stars < 1 || Stars > 2 || (Out && Stars != 2))
                Syntax(Line, QStringLiteral("bad pointer level for %1").arg(Base));
        } else {
            throw TCompileError{Line, MIDL_UNRESOLVED_TYPE, QStringLiteral("unresolved type declaration : %1").arg(Base)};
        }
        // Spacing is normalised, so "long *" is stored as "long*".
        R.Type = Base + QString(Stars, QLatin1Char('*'));
        R.Name = Identifier();
        return R;
    }

    // The coclass name is reserved before its attributes are checked. Each entry is [default]
    // interface X; and X must already be a known interface. When several entries carry default,
    // the last one wins.
    void CoClass(const std::vector<TAttr>& A) {
        const int Line = Cur().Line;
        Next();
        TTypeLibType Ty;
        Ty.Kind = QStringLiteral("coclass");
        Ty.Name = Identifier();
        AddName(Ty.Name, Line);
        for (const TAttr& At : A) {
            if (At.Name == QLatin1String("uuid"))
                Ty.Uuid = Uuid(At);
            else if (At.Name == QLatin1String("helpstring"))
                Ty.Help = At.Arg;
            else if (At.Name == QLatin1String("noncreatable") || At.Name == QLatin1String("appobject"))
                Ty.Flags << At.Name;
            else
                Syntax(At.Line, QStringLiteral("attribute %1 not allowed on a coclass").arg(At.Name));
        }
        if (Ty.Uuid.isNull())
            Syntax(Line, QStringLiteral("coclass %1 has no uuid").arg(Ty.Name));
        Expect(QStringLiteral("{"));
        while (!IsPunct(QStringLiteral("}"))) {
            const std::vector<TAttr> IA = Attributes();
            // The line of the "interface" keyword, after the entry's attributes.
            const int ILine = Cur().Line;
            ExpectWord(QStringLiteral("interface"));
            const QString I = Identifier();
            Expect(QStringLiteral(";"));
            if (!KnownInterface(I))
                throw TCompileError{ILine, MIDL_UNRESOLVED_TYPE, QStringLiteral("unresolved type declaration : %1").arg(I)};
            Ty.Interfaces << I;
            for (const TAttr& At : IA) {
                if (At.Name == QLatin1String("default"))
                    Ty.DefaultInterface = I;
                else
                    Syntax(At.Line, QStringLiteral("attribute %1 not allowed here").arg(At.Name));
            }
        }
        Next();
        if (IsPunct(QStringLiteral(";")))
            Next();
        Lib.Types.push_back(std::move(Ty));
    }
};

}  // namespace

// /out takes the next argument, matched in any case; a trailing /out with no value is ignored. The
// first argument that does not begin with '/', or that names an existing file such as an absolute
// path, is the IDL. Later candidates and other switches are dropped.
int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments().mid(1);
    QTextStream Out(stdout);
    QString Idl, OutFolder;
    for (int I = 0; I < Args.size(); ++I) {
        const QString& A = Args[I];
        if (A.compare(QLatin1String("/out"), Qt::CaseInsensitive) == 0 && I + 1 < Args.size())
            OutFolder = Args[++I];
        else if (!A.startsWith(QLatin1Char('/')) || QFileInfo::exists(A))
            Idl = Idl.isEmpty() ? A : Idl;
    }
    if (Idl.isEmpty()) {
        // These errors have no source position, so they use the "midl :" prefix.
        Out << "midl : error MIDL1000 : missing source-file name\n";
        return 1;
    }
    QFile F(Idl);
    if (!F.open(QIODevice::ReadOnly)) {
        Out << "midl : error MIDL1001 : cannot open input file " << Idl << "\n";
        return 1;
    }
    // The input is decoded as UTF-8.
    const QString Text = QString::fromUtf8(F.readAll());
    if (OutFolder.isEmpty())
        OutFolder = QFileInfo(Idl).absolutePath();
    // Found through ".." from the program's own folder.
    const QString LibFolder = QDir(App.applicationDirPath()).filePath(QStringLiteral("../lib"));
    TTypeLibrary Lib;
    try {
        // Tokenizing and parsing stop at the first error; only that one is printed.
        TParser Parser(Tokenize(Text), LibFolder);
        Lib = Parser.Parse();
    } catch (const TCompileError& E) {
        // For example, "a.idl(12) : error MIDL2025 : syntax error : ...", with the IDL path as it
        // was given.
        Out << QStringLiteral("%1(%2) : error MIDL%3 : %4\n").arg(Idl).arg(E.Line).arg(E.Code).arg(E.Text);
        return 1;
    }
    // completeBaseName drops only the last suffix, so "my.lib.idl" is written as "my.lib.tlb".
    const QString Tlb = QDir(OutFolder).filePath(QFileInfo(Idl).completeBaseName() + QStringLiteral(".tlb"));
    QString Error;
    if (!SaveTypeLibrary(Lib, Tlb, &Error)) {
        Out << QStringLiteral("midl : error MIDL1002 : cannot write %1 : %2\n").arg(Tlb, Error);
        return 1;
    }
    return 0;
}
