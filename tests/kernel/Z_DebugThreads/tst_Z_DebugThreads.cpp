// The debug report under two writing threads: every line arrives, each with
// the prefix of the thread that wrote it.
#include "Classes.h"
#include "Threads.h"
#include "Z_Consts.h"
#include "Z_Debug.h"

#include <atomic>

#include <gtest/gtest.h>
#include <thread>

TEST(DebugReportThreads, TwoWritersKeepEveryLineWithItsPrefix) {
    constexpr int LinesPerThread = 10000;
    DbgReports(true);
    DbgReportsClear();
    // From here on, each line is tagged with the writing thread's name and ID, as the prefixes
    // checked below show.
    SetMultiThread();  // as the cache's maintenance thread does when it starts

    // The worker writes WorkerId and the main thread reads it only after join, so the read sees
    // the write.
    quint32 WorkerId = 0;
    std::thread Worker([&] {
        WorkerId = GetCurrentThreadID();
        for (int I = 0; I < LinesPerThread; ++I) DbgReport(QStringLiteral("worker %d"), {I});
    });
    for (int I = 0; I < LinesPerThread; ++I) DbgReport(QStringLiteral("main %d"), {I});
    Worker.join();

    // An exact count of 2 × 10000 shows no line was lost or doubled under concurrent writing.
    ASSERT_EQ(DbgReportsCount(), 2 * LinesPerThread);
    TStringList* Lines = new TStringList;
    DbgReports(Lines, 0, false, 0);
    // Each prefix joins the thread tag with that thread's own text. A line whose tag and text came
    // from different threads matches neither and lowers a count.
    const QString MainPrefix = QStringLiteral(" Zorbels® [MainThread (=%1)]: main ").arg(MainThreadID());
    const QString WorkerPrefix = QStringLiteral(" Zorbels® [MaintananceThread (=%1)]: worker ").arg(WorkerId);
    int Main = 0, Other = 0;
    for (int I = 0; I < Lines->Count(); ++I) {
        const QString& L = Lines->Get(I);
        if (L.contains(MainPrefix)) ++Main;
        else if (L.contains(WorkerPrefix)) ++Other;
    }
    Lines->Free();
    EXPECT_EQ(Main, LinesPerThread);
    EXPECT_EQ(Other, LinesPerThread);
    DbgReportsClear();
}

TEST(DebugReportThreads, TheFormatsMayBeAssignedWhileAnotherThreadWrites) {
    // Every line is formatted with one whole format, old or new; the thread
    // checker sees no race.
    DbgReports(true);
    DbgReportsClear();
    SetMultiThread();
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        for (int I = 0; I < 2000; ++I) {
            DbgReport(QStringLiteral("text"));
            DbgReport(TDbgSender::Named(QStringLiteral("TSender")), QStringLiteral("text"), QStringLiteral("here"));
        }
        Done = true;
    });
    // The formats flip on every pass until the worker is done, so writes meet both the old and the
    // new format many times.
    for (int I = 0; !Done; ++I) {
        const bool Odd = I % 2 != 0;
        Z_DEBUG_MESSAGE = Odd ? QStringLiteral("[%s]") : QStringLiteral("%s");
        Z_DEBUG_CLASSPOSMESSAGE = Odd ? QStringLiteral("%s@%s: %s") : QStringLiteral("%s at '%s': %s");
    }
    Worker.join();
    // The defaults are restored for later tests in the same process.
    Z_DEBUG_MESSAGE = QStringLiteral("%s");
    Z_DEBUG_CLASSPOSMESSAGE = QStringLiteral("%s at '%s': %s");
    EXPECT_EQ(Z_DEBUG_MESSAGE, "%s");
    for (int I = 0; I < DbgReportsCount(); ++I) {
        QString L;
        DbgReports(L, I);
        // Each line must match one complete format, old or new. A mix of halves, such as
        // "TSender@here: [text]", fails.
        EXPECT_TRUE(L.endsWith(QLatin1String("]: text")) || L.endsWith(QLatin1String("]: [text]")) ||
                    L.endsWith(QLatin1String("]: TSender at 'here': text")) ||
                    L.endsWith(QLatin1String("]: TSender@here: text")))
            << L.toStdString();
    }
    DbgReportsClear();
}
