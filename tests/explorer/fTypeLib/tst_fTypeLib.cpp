// Tests of the COM wizard: its pages, the IDL text, the tool runs with
// stand-in tools (scripts that record their arguments, print chosen lines
// and end with chosen codes) and the real midl.
#include "../ComWizardFixture.h"

namespace {

// Checks the wizard's first page as a fresh window shows it: its caption, its title, ActiveX with
// the in-process server chosen, and the fixture's Shop library file. Choosing plain COM then
// disables both server kinds, because those choices only apply to ActiveX.
TEST_F(COMWizard, FreshWizardAndTypeChoice) {
    EXPECT_EQ(W->findChild<THLXLabel*>(QStringLiteral("lblPageName"))->text(), QStringLiteral("Introducing the COM-Wizard"));
    EXPECT_EQ(W->windowTitle(), QStringLiteral("ActiveX and D-COM ObjectModel generator"));
    auto* In = W->findChild<QRadioButton*>(QStringLiteral("typeActiveXIn"));
    auto* Out = W->findChild<QRadioButton*>(QStringLiteral("typeActiveXOut"));
    EXPECT_TRUE(W->findChild<QRadioButton*>(QStringLiteral("typeActiveX"))->isChecked());
    EXPECT_TRUE(In->isChecked());
    EXPECT_EQ(W->findChild<QLineEdit*>(QStringLiteral("LibraryFile"))->text(), Shop);
    ClickRadio(W->findChild<QRadioButton*>(QStringLiteral("typeCOM")));
    EXPECT_FALSE(In->isEnabled());
    EXPECT_FALSE(Out->isEnabled());
}

// Forward leads to the class page. Its list must match the class explorer name for name and in the
// same order, and every entry must start checked.
TEST_F(COMWizard, ClassPageChecksEveryClassAndForwardFollowsTheChecks) {
    QTest::mouseClick(W->findChild<QPushButton*>(QStringLiteral("btnForward")), Qt::LeftButton);
    auto* List = W->findChild<QListWidget*>(QStringLiteral("lvClasses"));
    ASSERT_EQ(List->count(), frmClassExplorer->ClassCount());
    for (int I = 0; I < List->count(); ++I) {
        EXPECT_EQ(List->item(I)->text(), frmClassExplorer->ClassNameAt(I));
        EXPECT_EQ(List->item(I)->checkState(), Qt::Checked);
    }
    // With every class unchecked, Forward is disabled. Checking any single class enables it again,
    // so there must be at least one checked class to go on.
    for (int I = 0; I < List->count(); ++I)
        List->item(I)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(W->btnForward->isEnabled());
    List->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(W->btnForward->isEnabled());
}

// Captures each uuid's first 8-digit group and the remaining tail separately. The first groups
// count up in order of appearance, while the tail stays the same for the whole run.
TEST_F(COMWizard, GuidsCountInTheFirstGroupAndShareOneTailPerRun) {
    const QStringList Text = Idl({QStringLiteral("TCustomer"), QStringLiteral("TOrder")});
    static const QRegularExpression Uuid(QStringLiteral("uuid\\(([0-9A-F]{8})(-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\\)"));
    QStringList Groups, Tails;
    for (const QString& Line : Text)
        if (auto M = Uuid.match(Line); M.hasMatch()) {
            Groups << M.captured(1);
            Tails << M.captured(2);
        }
    // One run over TCustomer and TOrder writes 17 uuids. Their first groups run 0 to 16 in
    // upper-case hex, so I = 10 gives "0000000A" and I = 16 gives "00000010".
    ASSERT_EQ(Groups.size(), 17);
    for (int I = 0; I < 17; ++I)
        EXPECT_EQ(Groups[I], QStringLiteral("%1").arg(I, 8, 16, QLatin1Char('0')).toUpper());
    // removeDuplicates returns how many entries it dropped. Dropping 16 of 17 leaves a single
    // tail, which means all uuids in the run share it.
    EXPECT_EQ(Tails.removeDuplicates(), 16);
    // Cache is the first fixed coclass (9), ZorbelSystem the last (16).
    EXPECT_EQ(Text[IndexOf(Text, QStringLiteral("  coclass Cache")) - 4].mid(9, 8), QStringLiteral("00000009"));
    EXPECT_EQ(Text[IndexOf(Text, QStringLiteral("  coclass ZorbelSystem")) - 4].mid(9, 8), QStringLiteral("00000010"));
    // Again[1] is the library's uuid line of a second run. Its tail must differ from the first
    // run's shared tail, so every run draws a new one.
    const QStringList Again = Idl({QStringLiteral("TCustomer"), QStringLiteral("TOrder")});
    EXPECT_NE(Uuid.match(Again[1]).captured(2), Tails[0]);
}

// Compares the IDL header line by line, from the library attributes down to the forward interface
// declarations, and checks that the text ends with the closing brace.
TEST_F(COMWizard, HeaderLinesAndFileEncoding) {
    const QStringList Text = Idl({QStringLiteral("TCustomer"), QStringLiteral("TOrder")});
    const QStringList Expected{
        "[", "", "  helpstring(\"Zorbels® ActiveX Library for [shop_ax]\"),", "  version(1.0)", "]",
        "library shop_ax", "{", "  importlib(\"stdole2.tlb\");", "  importlib(\"zorbels3.tlb\");", "",
        "  interface ICustomer;", "  interface ICustomers;", "  interface IOrder;", "  interface IOrders;", ""};
    ASSERT_GE(Text.size(), Expected.size());
    for (int I = 0; I < Expected.size(); ++I) {
        if (I != 1) {
            EXPECT_EQ(Text[I], Expected[I]) << I;
        }
    }
    EXPECT_TRUE(Text[1].startsWith(QStringLiteral("  uuid(00000000-")) && Text[1].endsWith(QStringLiteral("),")));
    EXPECT_EQ(Text.last(), QStringLiteral("}"));
    // SaveLinesCrLf writes UTF-8 and ends every line with CR LF, including the empty last line.
    // That is why the expected bytes end in two CR LF pairs.
    SaveLinesCrLf({QStringLiteral("a®"), QString()}, Folder + QStringLiteral("/x.txt"));
    QFile F(Folder + QStringLiteral("/x.txt"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("a\xC2\xAE\r\n\r\n"));
}

// Value properties get dispids from 11 upward. The same number appears on both the propget and the
// propput of a property. Since has only a propget, so it is read-only and is directly followed by
// the closing brace.
TEST_F(COMWizard, ValuePropertiesTakeIdsFromTheKernelLibraryAndUnmappableOnesAreLogged) {
    const QStringList Text = Idl({QStringLiteral("TCustomer")});
    const int At = IndexOf(Text, QStringLiteral("  interface ICustomer : IDispatch"));
    ASSERT_GT(At, 0);
    // Skips the interface header and the line after it, then 16 further lines, to land on the
    // first value property.
    const QStringList Props = Text.mid(At + 2 + 16);
    const QStringList Expected{
        "    [propget, id(11), helpstring(\"Returns/Sets the value of the Big property\")]",
        "    HRESULT Big([out, retval] long* Value);",
        "    [propput, id(11), helpstring(\"Returns/Sets the value of the Big property\")]",
        "    HRESULT Big([in] long Value);",
        "    [propget, id(12), helpstring(\"Returns/Sets the value of the CompanyName property\")]",
        "    HRESULT CompanyName([out, retval] BSTR* Value);",
        "    [propput, id(12), helpstring(\"Returns/Sets the value of the CompanyName property\")]",
        "    HRESULT CompanyName([in] BSTR Value);",
        "    [propget, id(13), helpstring(\"Returns/Sets the value of the Notes property\")]",
        "    HRESULT Notes([out, retval] BSTR* Value);",
        "    [propput, id(13), helpstring(\"Returns/Sets the value of the Notes property\")]",
        "    HRESULT Notes([in] BSTR Value);",
        "    [propget, id(14), helpstring(\"Returns/Sets the value of the Since property\")]",
        "    HRESULT Since([out, retval] DATE* Value);",
        "  }"};
    EXPECT_EQ(Props.mid(0, Expected.size()), Expected);
    // Properties whose Delphi type has no IDL mapping are left out and logged instead. Extended
    // maps to an empty string in the TypeMaps test, and TKind is an enumeration type with no
    // mapping.
    EXPECT_TRUE(Log.contains(QStringLiteral(
        "TCustomer.Rating: property not compiled into typelibrary because no OLE datatype can represent Extended")));
    EXPECT_TRUE(Log.contains(QStringLiteral(
        "TCustomer.Kind: property not compiled into typelibrary because no OLE datatype can represent TKind")));
}

TEST_F(COMWizard, ObjectAndListBlocks) {
    const QStringList Text = Idl({QStringLiteral("TCustomer")});
    const int Obj = IndexOf(Text, QStringLiteral("  interface ICustomer : IDispatch"));
    EXPECT_TRUE(Text[Obj + 4].endsWith(QStringLiteral(", uidefault]")));
    const int List = IndexOf(Text, QStringLiteral("  interface ICustomers : IDispatch"));
    // In the list interface, Item sits 48 lines below the header with dispid 0x19 (25) and returns
    // the class's own interface. No member anywhere uses dispid 0x0F.
    EXPECT_EQ(Text[List + 2 + 46], QStringLiteral("    [id(0x00000019), uidefault]"));
    EXPECT_EQ(Text[List + 2 + 47],
              QStringLiteral("    HRESULT _stdcall Item([in] long Index, [out, retval] ICustomer ** Value );"));
    EXPECT_FALSE(Text.join(QLatin1Char('\n')).contains(QStringLiteral("id(0x0000000F)")));
    // The ZorbelList coclass attribute block ends with a helpstring line followed by the closing
    // bracket. ZorbelSystem is marked appobject.
    const int ZL = IndexOf(Text, QStringLiteral("  coclass ZorbelList"));
    EXPECT_TRUE(Text[ZL - 2].endsWith(QStringLiteral("Library\\\")")) || Text[ZL - 2].endsWith(QStringLiteral("\")")));
    EXPECT_EQ(Text[ZL - 1], QStringLiteral("  ]"));
    EXPECT_EQ(Text[IndexOf(Text, QStringLiteral("  coclass ZorbelSystem")) - 2], QStringLiteral("  appobject"));
}

// An object reference such as Order.Customer becomes a read/write ICustomer property when
// TCustomer is selected. A list property such as Details becomes a read-only IDetails getter with
// no propput, which needs TDetail to be selected.
TEST_F(COMWizard, ReferencesAndListsNeedTheirClassSelected) {
    QStringList Text = Idl({QStringLiteral("TOrder"), QStringLiteral("TCustomer"), QStringLiteral("TDetail")});
    EXPECT_TRUE(Text.contains(QStringLiteral("    HRESULT Customer([out, retval] ICustomer** Value);")));
    EXPECT_TRUE(Text.contains(QStringLiteral("    HRESULT Customer([in] ICustomer* Value);")));
    int D = IndexOf(Text, QStringLiteral("    [propget, id(12), helpstring(\"Returns the value of the Details property\")]"));
    ASSERT_GT(D, 0);
    EXPECT_EQ(Text[D + 1], QStringLiteral("    HRESULT Details([out, retval] IDetails** Value);"));
    EXPECT_FALSE(Text[D + 2].contains(QStringLiteral("propput")));

    // Without TDetail, Details is logged as skipped. Id 12 then goes to ID, so a skipped property
    // uses no dispid.
    Text = Idl({QStringLiteral("TOrder"), QStringLiteral("TCustomer")});
    EXPECT_TRUE(Log.contains(QStringLiteral(
        "TOrder.Details: property not compiled into typelibrary because TDetails is not among the selected classes")));
    EXPECT_TRUE(Text.contains(QStringLiteral("    [propget, id(12), helpstring(\"Returns/Sets the value of the ID property\")]")));
}

// TEmpty has no list class. The IDL must not contain a coclass with an empty name, yet Empty's
// coclass uuid still starts with group 3. The numbering therefore runs on as if the list's GUIDs
// had been drawn.
TEST_F(COMWizard, ClassWithoutListClassDrawsItsGuidsButDeclaresNoList) {
    const QStringList Text = Idl({QStringLiteral("TEmpty")});
    EXPECT_FALSE(Text.join(QLatin1Char('\n')).contains(QStringLiteral("coclass \n")));
    const int Co = IndexOf(Text, QStringLiteral("  coclass Empty"));
    ASSERT_GT(Co, 0);
    EXPECT_EQ(Text[Co - 3].mid(9, 8), QStringLiteral("00000003"));
}

// DelphiTypeToIdl ignores surrounding blanks and letter case. shortint becomes unsigned char,
// TStringList becomes BSTR, and Extended or an empty name yields an empty result, meaning there is
// no mapping.
TEST(COMWizardTypes, TypeMaps) {
    const struct {
        const char* In;
        const char* Out;
    } ToIdl[] = {{" integer ", "long"}, {"Extended", ""}, {"TStringList", "BSTR"}, {"shortint", "unsigned char"},
                 {"TDateTime", "DATE"}, {"Word", "short"}, {"", ""}};
    for (const auto& C : ToIdl)
        EXPECT_EQ(TfrmCOMWizard::DelphiTypeToIdl(QString::fromLatin1(C.In)), QString::fromLatin1(C.Out)) << C.In;
    // IdlTypeToDelphi also ignores blanks and case ("BYTE", " bstr"). hyper yields an empty
    // result.
    const struct {
        const char* In;
        const char* Out;
    } ToDelphi[] = {{"unsigned char", "byte"}, {"BYTE", "ShortInt"}, {"hyper", ""}, {" bstr", "WideString"},
                    {"VARIANT_BOOL", "WordBool"}};
    for (const auto& C : ToDelphi)
        EXPECT_EQ(TfrmCOMWizard::IdlTypeToDelphi(QString::fromLatin1(C.In)), QString::fromLatin1(C.Out)) << C.In;
}

// Compiles the full IDL for four classes with the midl in Tools and loads the resulting type
// library.
TEST_F(COMWizard, GeneratedIdlCompilesAndLoads) {
    const QStringList Text = Idl({QStringLiteral("TCustomer"), QStringLiteral("TOrder"), QStringLiteral("TDetail"),
                                  QStringLiteral("TEmpty")});
    const QString IdlPath = L("_ax.idl");
    SaveLinesCrLf(Text, IdlPath);
    QProcess P;
    P.start(Tools + QStringLiteral("/midl"), {IdlPath, QStringLiteral("/newtlb"), QStringLiteral("/out"), Folder + QStringLiteral("/")});
    ASSERT_TRUE(P.waitForFinished(30000));
    ASSERT_EQ(P.exitCode(), 0) << P.readAll().constData();
    QString Error;
    auto Lib = LoadTypeLib(L("_ax.tlb"), &Error);
    ASSERT_TRUE(Lib) << qPrintable(Error);
    EXPECT_EQ(Lib->Name, QStringLiteral("shop_ax"));
    const TTypeLibType* C = Lib->FindType(QStringLiteral("ICustomer"));
    ASSERT_TRUE(C);
    // ICustomer's first seven functions are the IUnknown and IDispatch methods, with
    // QueryInterface at 0 and Invoke at 6. AsZorbel follows at index 7 with member id 1. The
    // wizard's first free dispid, 11, is where the value properties above begin.
    ASSERT_GT(C->Functions.size(), 8u);
    EXPECT_EQ(C->Functions[0].Name, QStringLiteral("QueryInterface"));
    EXPECT_EQ(C->Functions[6].Name, QStringLiteral("Invoke"));
    EXPECT_EQ(C->Functions[7].Name, QStringLiteral("AsZorbel"));
    EXPECT_EQ(C->Functions[7].MemberId, 1);
    ASSERT_TRUE(Lib->FindType(QStringLiteral("ZorbelSystem")));
    EXPECT_EQ(Lib->FindType(QStringLiteral("ZorbelSystem"))->DefaultInterface, QStringLiteral("IZorbelSystem"));
    EXPECT_EQ(W->FirstFreeDispId(), 11);
}

// A type-library-only run logs the IDL and TLB files but no implementation units. tlibimp never
// runs, its recorded arguments read "<not run>", and the run ends with "Completed" and the end
// marker.
TEST_F(COMWizard, TypeLibraryOnlyRun) {
    ClickRadio(W->typeCOM);
    const QStringList Out = Generate({QStringLiteral("TCustomer")});
    EXPECT_EQ(Out.value(0), QStringLiteral("Starting with generation of COM, ActiveX or D-COM Library"));
    EXPECT_EQ(Out.value(1), QString(24, QLatin1Char('-')));
    EXPECT_GE(IndexOf(Out, QStringLiteral("Object Description Language file created:")), 0);
    EXPECT_GE(IndexOf(Out, L("_ax.idl")), 0);
    EXPECT_GE(IndexOf(Out, QStringLiteral("TypeLibrary file created:")), 0);
    EXPECT_GE(IndexOf(Out, L("_ax.tlb")), 0);
    EXPECT_LT(IndexOf(Out, QStringLiteral("Implementation units for CoClasses created:")), 0);
    EXPECT_EQ(Argv(Tools + QStringLiteral("/tlibimp")), QStringList{QStringLiteral("<not run>")});
    EXPECT_EQ(Out.mid(Out.size() - 2), (QStringList{QStringLiteral("Completed"), QStringLiteral("--end--")}));
    EXPECT_TRUE(QFileInfo::exists(L("_ax.tlb")));
    EXPECT_TRUE(W->btnForward->isEnabled());
}

TEST_F(COMWizard, ToolArgumentsKeepBlanksInPaths) {
    // The midl script creates the library inside its sixth argument, the out folder. This only
    // works if each argument arrives whole.
    WriteStub(Tools + QStringLiteral("/midl"), "touch \"$6shop_ax.tlb\"");
    QFile::remove(Tools + QStringLiteral("/midl"));
    WriteStub(Tools + QStringLiteral("/midl"), "touch \"$6shop_ax.tlb\"");
    const QStringList Out = Generate({QStringLiteral("TCustomer")});
    // Each path is passed as one argument, so blanks in Folder do not split it. midl also receives
    // /nologo and /no_def_idir, and tlibimp gets the output folder fused to -D.
    EXPECT_EQ(Argv(Tools + QStringLiteral("/midl")),
              (QStringList{L("_ax.idl"), "/newtlb", "/nologo", "/no_def_idir", "/out", Folder + "/"}));
    EXPECT_EQ(Argv(Tools + QStringLiteral("/tlibimp")), (QStringList{L("_ax.tlb"), "-D" + Folder + "/"}));
    WriteFile(L("_ax.dpr"), "program");
    // Points the log at a new list only for the compile and detaches it before freeing, so the
    // wizard never writes to a freed list.
    W->SetLogTarget(nullptr);
    LogLines = new TStringList;
    W->SetLogTarget(LogLines);
    W->CompileProject(L("_ax.dpr"));
    W->SetLogTarget(nullptr);
    LogLines->Free();
    // dcc32 builds with -B and -Q. Its unit path puts the root's lib folder ahead of the
    // compiler's own lib folder, separated by a semicolon.
    EXPECT_EQ(Argv(Delphi + QStringLiteral("/bin/dcc32")),
              (QStringList{L("_ax.dpr"), "-B", "-Q", "-U" + Root + "lib;" + Delphi + "/bin/../lib"}));
    EXPECT_EQ(W->OutputFolder->text(), Folder);
}

// Three ways midl can fail: printing an error line even though it created the library, exiting
// with 1 and no output, and exiting with 0 without creating a file. Each must stop the run with
// the same message, leave tlibimp unrun and keep Forward disabled.
TEST_F(COMWizard, FailingIdlStepStopsTheRun) {
    const struct {
        const char* Name;
        QByteArray Body;
    } Cases[] = {{"error line", "echo 'x.idl(3) : error MIDL2025 : syntax error'; touch \"$6shop_ax.tlb\""},
                 {"exit 1, silent", "exit 1"},
                 {"exit 0, no file", "exit 0"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        QFile::remove(Tools + QStringLiteral("/midl"));
        QFile::remove(Tools + QStringLiteral("/tlibimp.argv"));
        WriteStub(Tools + QStringLiteral("/midl"), C.Body);
        // A new wizard per case, so no state carries over from the previous case.
        W = std::make_unique<TfrmCOMWizard>();
        W->show();
        const QStringList Out = Generate({QStringLiteral("TCustomer")});
        ASSERT_GE(Out.size(), 2);
        EXPECT_EQ(Out[Out.size() - 2],
                  QStringLiteral("An error occurred in compiling the IDL file. The typelibrary.  has not been created "
                                 "and therefore the Wizard will not continue. Review the output above to analyse the cause."));
        EXPECT_EQ(Out.last(), QStringLiteral("--end--"));
        EXPECT_EQ(Argv(Tools + QStringLiteral("/tlibimp")), QStringList{QStringLiteral("<not run>")});
        EXPECT_FALSE(W->btnForward->isEnabled());
        // Queues a yes for the next case. That case's run asks whether to overwrite the files this
        // one left behind.
        Dlg.ConfirmAnswers = {true};
    }
}

// A first run leaves the IDL and TLB behind. On the second run, a no to the overwrite question
// must end the output with the cancel message, and the byte hashes show that both files stay
// untouched.
TEST_F(COMWizard, SecondRunAsksBeforeOverwriting) {
    ClickRadio(W->typeCOM);
    Generate({QStringLiteral("TCustomer")});
    ASSERT_TRUE(QFileInfo::exists(L("_ax.tlb")));
    const QByteArray IdlHash = Hash(L("_ax.idl")), TlbHash = Hash(L("_ax.tlb"));
    W->GotoPage(1);
    Dlg.ConfirmAnswers = {false};
    QTest::mouseClick(W->btnForward, Qt::LeftButton);
    // Out.mid(2) skips the start line and the dash rule that open every run's output.
    const QStringList Out = W->txtGenerateOutput->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(Dlg.LastText().left(40), QStringLiteral("One or more files in the folder have the"));
    EXPECT_EQ(Out.mid(2), (QStringList{"Querying for overwriting existing files",
                                       "Operation cancelled, because overwriting existing files has been disapproved.",
                                       "--end--"}));
    EXPECT_EQ(Hash(L("_ax.idl")), IdlHash);
    EXPECT_EQ(Hash(L("_ax.tlb")), TlbHash);
    // A lone unit asks too.
    QFile::remove(L("_ax.idl"));
    QFile::remove(L("_ax.tlb"));
    WriteFile(Folder + QStringLiteral("/Customer_Impl.cpp"), "x");
    EXPECT_TRUE(W->AnyProjectFileExists(Folder + QStringLiteral("/shop")));
}

// When tlibimp fails, the run logs the import error and deletes a library left over from an
// earlier run. Forward stays disabled.
TEST_F(COMWizard, FailingImportRemovesAnOldLibrary) {
    WriteFile(L("_ax.so"), "old");
    WriteStub(Tools + QStringLiteral("/tlibimp"), "echo 'x : error : cannot import'; exit 1");
    const QStringList Out = Generate({QStringLiteral("TCustomer")});
    EXPECT_GE(IndexOf(Out, QStringLiteral("An error occurred in importing the typelibrary. Review the output of the "
                                          "TypeLibrary import utility above to analyse the cause.")), 0);
    EXPECT_FALSE(QFileInfo::exists(L("_ax.so")));
    EXPECT_FALSE(W->btnForward->isEnabled());
}

// With no kernel type library registered, the same message goes to a dialog and to the log, right
// before the end marker. No IDL is written.
TEST_F(COMWizard, MissingKernelTypeLibraryStopsBeforeWriting) {
    RegisterKernelTlb(QString());
    const QStringList Out = Generate({QStringLiteral("TCustomer")});
    const QString Text = QStringLiteral(
        "The Zorbels® TypeLibrary (zorbels3.tlb) was not found in your computer's registry. You may have deleted "
        "the library or the Zorbels® Setup did not complete successfully.");
    EXPECT_EQ(Dlg.LastText(), Text);
    EXPECT_EQ(Out.mid(Out.size() - 2), (QStringList{Text, QStringLiteral("--end--")}));
    EXPECT_FALSE(QFileInfo::exists(L("_ax.idl")));
}

// A registered file that cannot be read as a type library stops the run with its own message.
TEST_F(COMWizard, UnreadableKernelTypeLibraryStops) {
    WriteFile(Work.path() + QStringLiteral("/bad.tlb"), "{}");
    RegisterKernelTlb(Work.path() + QStringLiteral("/bad.tlb"));
    const QStringList Out = Generate({QStringLiteral("TCustomer")});
    EXPECT_GE(IndexOf(Out, QStringLiteral(
        "The Zorbels® TypeLibrary (zorbels3.tlb) could not be read or does not describe IZorbel.")), 0);
    EXPECT_EQ(Out.last(), QStringLiteral("--end--"));
}

// Jumps straight to the register page. zregsvr receives the built library's path. On exit 0,
// Register becomes disabled, Close becomes the default button and the status bar confirms.
TEST_F(COMWizard, RegisterChecksTheResult) {
    WriteStub(Tools + QStringLiteral("/zregsvr"), "exit 0");
    W->GotoPage(1);
    W->Page = 3;
    W->pcWizard->setCurrentIndex(3);
    QTest::mouseClick(W->btnRegister, Qt::LeftButton);
    EXPECT_EQ(Argv(Tools + QStringLiteral("/zregsvr")), QStringList{L("_ax.so")});
    EXPECT_FALSE(W->btnRegister->isEnabled());
    EXPECT_TRUE(W->btnCloseApp->isDefault());
    EXPECT_EQ(W->sbMain->currentMessage(), QStringLiteral("Library registered."));

    W = std::make_unique<TfrmCOMWizard>();
    W->show();
    QFile::remove(Tools + QStringLiteral("/zregsvr"));
    WriteStub(Tools + QStringLiteral("/zregsvr"), "echo 'cannot load'; exit 1");
    // In a new wizard, a failing zregsvr leaves Register enabled so it can be tried again, and its
    // output appears in the dialog.
    QTest::mouseClick(W->btnRegister, Qt::LeftButton);
    EXPECT_TRUE(W->btnRegister->isEnabled());
    EXPECT_TRUE(Dlg.LastText().contains(QStringLiteral("cannot load")));
}

}  // namespace

// The server's project files: written (and logged) for the in-process
// choice, none for the out-of-process one.
TEST_F(COMWizard, InProcessRunWritesTheProjectFiles) {
    // The default in-process choice applies here. The project-source caption is preceded by an
    // empty line and followed by the .dpr path. The .dpr uses CR LF lines and lists each class
    // unit with its coclass.
    const QStringList Out = Generate({QStringLiteral("TCustomer"), QStringLiteral("TOrder")});
    const int At = IndexOf(Out, QStringLiteral("DLL project source created:"));
    ASSERT_GT(At, 0);
    EXPECT_EQ(Out.value(At - 1), QString());
    EXPECT_EQ(Out.value(At + 1), L("_ax.dpr"));
    for (const char* Caption : {"Implementation for BDE bugfix created:", "DLL project options file create:",
                                "DLL project resource file:"})
        EXPECT_GE(IndexOf(Out, QLatin1String(Caption)), 0) << Caption;
    QFile Dpr(L("_ax.dpr"));
    ASSERT_TRUE(Dpr.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Dpr.readAll());
    EXPECT_TRUE(Text.startsWith(QStringLiteral("library shop_ax;\r\n")));
    EXPECT_TRUE(Text.contains(QStringLiteral("  Customer_Impl in 'Customer_Impl.cpp' {Customer: CoClass},\r\n")));
    EXPECT_TRUE(QFileInfo::exists(L("_ax_bdefix.h")) && QFileInfo::exists(L("_ax.dof")) && QFileInfo::exists(L("_ax.res")));
}

// The whole in-process run with stand-ins for tlibimp (both import files)
// and dcc32 (the library): every step logged in order, "Completed", and the
// register page showing the package's folder.
TEST_F(COMWizard, InProcessRunCompilesTheLibrary) {
    // The tlibimp script strips ".tlb" from its first argument and creates the _TLB.h and _TLB.cpp
    // import files from that base.
    WriteStub(Tools + QStringLiteral("/tlibimp"), "touch \"${1%.tlb}_TLB.h\" \"${1%.tlb}_TLB.cpp\"");
    // TDetail's one property maps: no skipped-property lines in between.
    const QStringList Out = Generate({QStringLiteral("TDetail")});
    ASSERT_GE(Out.size(), 6);
    // The IDL step logs an empty line of its own before the caption's.
    EXPECT_EQ(Out.mid(0, 5), (QStringList{QStringLiteral("Starting with generation of COM, ActiveX or D-COM Library"),
                                          QString(24, QLatin1Char('-')), QString(), QString(),
                                          QStringLiteral("Object Description Language file created:")}));
    EXPECT_EQ(Out.value(5), L("_ax.idl"));
    int At = 6;
    for (const QString& Step :
         {QString(), QStringLiteral("Implementation units for CoClasses created:"), QString(),
          QStringLiteral("Compiling the IDL file"), QString(), QStringLiteral("TypeLibrary file created:"), L("_ax.tlb"),
          QStringLiteral("Running TypeLibrary import utility tlibimp"), QStringLiteral("DLL project source created:"),
          QStringLiteral("Running compiler dcc32 to compile the library")}) {
        // Looks for each step from At onward, so the steps must appear in this order. std::max
        // keeps At from moving back when a step is missing and Next is -1.
        const int Next = IndexOf(Out, Step, At);
        EXPECT_GE(Next, At) << Step.toStdString();
        At = std::max(At, Next + 1);
    }
    // A successful run ends with an empty line, "Completed" and the end marker. After that,
    // Forward leads to the register page, which shows the output folder and hides Back and
    // Forward.
    EXPECT_EQ(Out.mid(Out.size() - 3), (QStringList{QString(), QStringLiteral("Completed"), QStringLiteral("--end--")}));
    EXPECT_EQ(Argv(Delphi + QStringLiteral("/bin/dcc32")).value(0), L("_ax.dpr"));
    ASSERT_TRUE(W->btnForward->isEnabled());
    QTest::mouseClick(W->btnForward, Qt::LeftButton);
    EXPECT_EQ(W->pcWizard->currentWidget(), W->tshRegister);
    EXPECT_EQ(W->OutputFolder->text(), Folder);
    EXPECT_FALSE(W->btnBack->isVisible());
    EXPECT_FALSE(W->btnForward->isVisible());
}

// Choosing the out-of-process server writes none of the DLL project files, not even the bugfix
// unit.
TEST_F(COMWizard, OutOfProcessRunWritesNoProjectFiles) {
    ClickRadio(W->typeActiveXOut);
    const QStringList Out = Generate({QStringLiteral("TCustomer")});
    EXPECT_LT(IndexOf(Out, QStringLiteral("DLL project source created:")), 0);
    for (const char* Suffix : {"_ax.dpr", "_ax.dof", "_ax.res", "_ax_bdefix.h", "_ax_bdefix.cpp"})
        EXPECT_FALSE(QFileInfo::exists(L(Suffix))) << Suffix;
}

// ---------------------------------------------------------------------------
// The server's units.

namespace {

// The folder of this source file, where the golden subfolder lives.
QString TestDir() { return QFileInfo(SourcePath(__FILE__)).absolutePath(); }

// Splits on CR LF and drops the empty piece that the final line break leaves. A file that cannot
// be opened becomes a single marker line naming the path, so the comparison fails and shows which
// file was missing.
QStringList ReadLines(const QString& Path) {
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing %1>").arg(Path)};
    QStringList L = QString::fromUtf8(F.readAll()).split(QStringLiteral("\r\n"));
    if (!L.isEmpty() && L.last().isEmpty())
        L.removeLast();
    return L;
}

// The compiler's syntax check of Sources, side by side; the failures' output.
QString SyntaxCheck(const QStringList& Sources, const QStringList& Includes) {
    // Uses the CXX environment variable if it is set, otherwise g++ found on PATH. The Qt headers
    // are added so units that include Qt types compile.
    const QString Cxx = qEnvironmentVariable("CXX", QStandardPaths::findExecutable(QStringLiteral("g++")));
    const QString Qt = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    std::vector<std::unique_ptr<QProcess>> Runs;
    for (const QString& Source : Sources) {
        // Every warning counts as an error, and only the syntax is checked, so nothing is linked.
        QStringList A = {QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"), QStringLiteral("-fPIC"),
                         QStringLiteral("-Wall"), QStringLiteral("-Wextra"), QStringLiteral("-Werror")};
        for (const QString& Dir : Includes + QStringList{Qt, Qt + QStringLiteral("/QtCore")})
            A << QStringLiteral("-I") + Dir;
        A << Source;
        // All compiles start before any is waited on, so they run side by side. Their output and
        // errors are merged so one read collects both.
        auto P = std::make_unique<QProcess>();
        P->setProcessChannelMode(QProcess::MergedChannels);
        P->start(Cxx, A);
        Runs.push_back(std::move(P));
    }
    QString Errors;
    for (size_t I = 0; I < Runs.size(); ++I) {
        // A compile that does not finish within 300 seconds counts as failed, the same as a
        // non-zero exit.
        if (!Runs[I]->waitForFinished(300000) || Runs[I]->exitCode() != 0)
            Errors += Sources[int(I)] + QStringLiteral(":\n") + QString::fromLocal8Bit(Runs[I]->readAll());
    }
    return Errors;
}

}  // namespace

// Customers, orders and details: every unit as its golden file (rewritten
// with ZORBELS_UPDATE_GOLDEN=1), then all of them compile against the
// SDK's headers, the import unit tlibimp wrote and the model's header.
TEST_F(COMWizard, ServerUnitsMatchTheirGoldenFilesAndCompile) {
    // Replaces the recording tlibimp with the SDK's real one, so the import unit the server units
    // include actually exists.
    ASSERT_TRUE(QFile::remove(Tools + QStringLiteral("/tlibimp")));
    ASSERT_TRUE(QFile::copy(SdkDir() + QStringLiteral("/bin/tlibimp"), Tools + QStringLiteral("/tlibimp")));
    const QStringList Out = Generate({QStringLiteral("TCustomer"), QStringLiteral("TOrder"), QStringLiteral("TDetail")});
    ASSERT_GE(IndexOf(Out, QStringLiteral("Completed")), 0) << qPrintable(Out.join(QLatin1Char('\n')));
    const QStringList Units = {QStringLiteral("Customer_Impl"), QStringLiteral("Customers_Impl"),
                               QStringLiteral("Order_Impl"),    QStringLiteral("Orders_Impl"),
                               QStringLiteral("Detail_Impl"),   QStringLiteral("Details_Impl"),
                               QStringLiteral("ZorbelSystem_Impl")};
    const QString Golden = TestDir() + QStringLiteral("/golden/");
    QStringList Sources;
    for (const QString& U : Units)
        for (const char* Ext : {".h", ".cpp"}) {
            const QString Name = U + QLatin1String(Ext);
            const QString Made = Folder + QLatin1Char('/') + Name;
            // With ZORBELS_UPDATE_GOLDEN set, each generated file first replaces its golden copy,
            // so the comparison that follows always passes.
            if (qEnvironmentVariableIsSet("ZORBELS_UPDATE_GOLDEN")) {
                QFile::remove(Golden + Name);
                ASSERT_TRUE(QFile::copy(Made, Golden + Name));
            }
            // Both files are compared as single joined strings so a failure shows the whole text.
            // Only the .cpp units go on to the syntax check.
            EXPECT_EQ(ReadLines(Made).join(QLatin1Char('\n')).toStdString(),
                      ReadLines(Golden + Name).join(QLatin1Char('\n')).toStdString())
                << qPrintable(Name);
            if (QLatin1String(Ext) == QLatin1String(".cpp"))
                Sources << Made;
        }

    // Check 2: the class unit's declarations.
    const QStringList H = ReadLines(Folder + QStringLiteral("/Customer_Impl.h"));
    // The class unit includes every selected class's list unit, the model header and the import
    // header, and opens its own namespace.
    for (const char* Include : {"#include \"Customers_Impl.h\"", "#include \"Orders_Impl.h\"",
                                "#include \"Details_Impl.h\"", "#include \"shop_classes.h\"",
                                "#include \"shop_ax_TLB.h\"", "namespace Customer_Impl {"})
        EXPECT_GE(IndexOf(H, QLatin1String(Include)), 0) << Include;
    const int Class = IndexOf(H, QStringLiteral("  class TICustomer : public TICustomerSlots<TICustomer, ::TIZorbel> {"));
    ASSERT_GE(Class, 0);
    int At = Class;
    // Checks that the members appear in this order. EXPECT_GT is strict, so each member must come
    // after the one found before it.
    for (const char* Member : {"    TZorbel* _CreateZorbel(const Variant& Key) override;", "    TCustomer* Customer();",
                               "    ZComPtr<IZPropInfo> Get_PropInfo(const QString& Name) override;",
                               "    qint32 Get_Big();", "    QString Get_CompanyName();", "    QString Get_Notes();",
                               "    TDateTime Get_Since();", "    virtual void Save_NoParam();"}) {
        const int Next = IndexOf(H, QLatin1String(Member), At);
        EXPECT_GT(Next, At) << Member;
        At = std::max(At, Next);
    }

    // Check 5: the system unit beside the kernel's namesakes.
    const QString Both = Folder + QStringLiteral("/system_and_kernel.cpp");
    // Compiles the system unit together with the kernel's headers. The static_assert proves that
    // its TZCache is a separate type from the global one, so the same names do not clash.
    WriteFile(Both, "#include \"Z_Cache.h\"\n#include \"Z_Utils.h\"\n#include \"ZorbelSystem_Impl.cpp\"\n"
                    "static_assert(!std::is_same_v<ZorbelSystem_Impl::TZCache, ::TZCache>);\n");
    Sources << Both;
    // The repository root, three levels above this test folder, which holds the shop package's
    // model header.
    const QString Root = QDir(TestDir() + QStringLiteral("/../../..")).absolutePath();
    const QString Errors = SyntaxCheck(Sources, {Folder, SdkDir() + QStringLiteral("/include"),
                                                 Root + QStringLiteral("/tests/packages/shop")});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.toStdString();
}

// Check 3 and the list unit: a class publishing nothing goes from
// Get_PropInfo straight to Save_NoParam; a list unit's Item answers the
// class's interface and its sort options are the system unit's.
TEST_F(COMWizard, ClassUnitWithoutPropertiesAndListUnit) {
    Select({QStringLiteral("TEmpty"), QStringLiteral("TCustomer")});
    std::vector<QStringList> Units(4);
    LogLines = new TStringList;
    W->SetLogTarget(LogLines);
    QStringList Idl;
    // BuildIdl fills one slot per class unit and one per list unit, with each class's pair kept
    // together in checked order.
    W->BuildIdl(Idl, Units, Folder + QStringLiteral("/shop_ax.dpr"));
    W->SetLogTarget(nullptr);
    LogLines->Free();
    // Units in list order: TCustomer's two, then TEmpty's.
    const bool CustomerFirst = W->CheckedClasses().value(0) == QStringLiteral("TCustomer");
    const QStringList& Empty = Units[CustomerFirst ? 2 : 0];
    // With no published properties, Get_PropInfo is followed by one empty line and then
    // Save_NoParam.
    const int PropInfo = IndexOf(Empty, QStringLiteral("    ZComPtr<IZPropInfo> Get_PropInfo(const QString& Name) override;"));
    ASSERT_GE(PropInfo, 0);
    EXPECT_EQ(Empty.value(PropInfo + 1), QString());
    EXPECT_EQ(Empty.value(PropInfo + 2), QStringLiteral("    virtual void Save_NoParam();"));
    // TEmpty's list slot stays empty because it has no list class.
    EXPECT_TRUE(Units[CustomerFirst ? 3 : 1].isEmpty());  // TEmpty has no list class
    const QStringList& List = Units[CustomerFirst ? 1 : 3];
    EXPECT_GE(IndexOf(List, QStringLiteral("  class TICustomers : public TICustomersSlots<TICustomers, ::TIZorbelList> {")), 0);
    // The list unit's Item returns the class's own interface, and its sort options come from
    // ZorbelSystem_Impl's TZSortOptions.
    EXPECT_GE(IndexOf(List, QStringLiteral("    virtual ZComPtr<ICustomer> Item(qint32 Index);")), 0);
    EXPECT_GE(List.indexOf(QRegularExpression(QStringLiteral(".*ZorbelSystem_Impl::TZSortOptions::ClassInfo\\(\\).*"))), 0);
    // Every class unit includes the list units of all selected classes (TEmpty has none).
    EXPECT_GE(IndexOf(Empty, QStringLiteral("#include \"Customers_Impl.h\"")), 0);
}

// A log text is filled once: a "%s" an argument brings along stays.
TEST_F(COMWizard, LogFmtFillsTheTextOnce) {
    LogLines = new TStringList;
    W->SetLogTarget(LogLines);
    // LogFmt fills placeholders in a single pass. The "%s" inside the argument "100%s" is kept as
    // text. When the arguments run out, the second "%s" stays as written, giving "one and %s".
    W->LogFmt(QStringLiteral("%s|%s"), {QStringLiteral("100%s"), QStringLiteral("b")});
    W->LogFmt(QStringLiteral("%s and %s"), {QStringLiteral("one")});
    const QStringList Lines = LogLines->ToStringList();
    W->SetLogTarget(nullptr);
    LogLines->Free();
    EXPECT_EQ(Lines, (QStringList{QStringLiteral("100%s|b"), QStringLiteral("one and %s")}));
}
