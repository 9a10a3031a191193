// The texts of the controller layer and the uploads: both languages, chosen
// by the program kind, and the failure kinds a controller call raises.
#include <QRegularExpression>
#include <QSet>

#include "SimFixture.h"
#include "common/ProgramKind.h"
#include "controller/ControllerTexts.h"

using kvproto::Command;

namespace {

// Collects the %n markers as a set, so their order and repeats do not matter when two texts are
// compared.
QSet<QString> Placeholders(const QString& text)
{
    QSet<QString> out;
    static const QRegularExpression mark(QStringLiteral("%\\d"));
    for (auto it = mark.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured());
    return out;
}

// Runs f in the English edition, then goes back to the Chinese program.
template <class F>
void InEnglish(F&& f)
{
    SetProgramKind(ProgramKind::ManagementEnglish);
    f();
    SetProgramKind(ProgramKind::Management);
}

} // namespace

TEST(ControllerTexts, EveryRowHasBothLanguagesWithTheSameValues)
{
    // Matches two Latin words of at least two letters joined by spaces or punctuation, so a
    // Chinese text with a lone Latin token still passes.
    static const QRegularExpression latinSentence(QStringLiteral("[A-Za-z]{2,}[\\s,.;:'!?()-]+[A-Za-z]{2,}"));
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    int n = 0;
    for (const TCtlTextRow& row : ControllerTextRows()) {
        const QString zh = QString::fromUtf8(row.chinese), en = QString::fromUtf8(row.english);
        SCOPED_TRACE(en.toStdString());
        // Row n must carry id n, so the rows can be looked up by the enum's value.
        EXPECT_EQ(static_cast<int>(row.id), n++) << "rows stand in the order of the names";
        EXPECT_FALSE(zh.isEmpty());
        EXPECT_FALSE(en.isEmpty());
        EXPECT_EQ(Placeholders(zh), Placeholders(en));
        EXPECT_FALSE(zh.contains(latinSentence)) << zh.toStdString();
        EXPECT_FALSE(en.contains(han));
        EXPECT_EQ(ControllerTextTemplate(row.id), zh);
        InEnglish([&] { EXPECT_EQ(ControllerTextTemplate(row.id), en); });
    }
    // The row count must equal the last enum value plus one, so every name has a row.
    EXPECT_EQ(n, static_cast<int>(CtlText::NotSaved) + 1); // the last name
}

TEST(ControllerTexts, ValuesAreFilledInOnePass)
{
    // A value is inserted once and is not scanned again, so the %2 inside it stays literal.
    EXPECT_EQ(ControllerText(CtlText::ControllerSaid, 7, QStringLiteral("x%2y")), QStringLiteral("控制器 7：x%2y"));
    EXPECT_EQ(ControllerText(CtlText::RecordIndexOutside, 9, -1, 423000001, QStringLiteral("%1")),
              QStringLiteral("记录索引 9 不在控制器 423000001 的 1..-1 之内，已跳过：%1"));
    InEnglish([] {
        EXPECT_EQ(ControllerText(CtlText::RefusedDelete, 5, 1001u, QStringLiteral("%3")),
                  QStringLiteral("Controller 5 refused to delete card 1001: %3"));
    });
}

class ControllerFaultTest : public SimTest { };

TEST_F(ControllerFaultTest, FailuresSayWhatKindTheyAreInTheProgramsLanguage)
{
    auto c = component();
    c->SetCurrentController(kTwoDoor, host(kTwoDoor), port(kTwoDoor));
    // Returns the fault kind and message of the thrown KVBindError, or records a test failure when
    // the call does not throw.
    auto failure = [&](auto&& call) -> std::pair<KVBindFault, QString> {
        try {
            call();
        } catch (const KVBindError& e) {
            return {e.fault(), e.message()};
        }
        ADD_FAILURE() << "no error";
        return {KVBindFault::Local, QString()};
    };
    const QString sn = QString::number(kTwoDoor);

    // An offline controller gives NoAnswer in both languages, with the serial filled in.
    sim->setOffline(kTwoDoor, true);
    EXPECT_EQ(failure([&] { c->AdjustTime(); }),
              std::make_pair(KVBindFault::NoAnswer, QStringLiteral("控制器 %1 没有应答").arg(sn)));
    InEnglish([&] {
        EXPECT_EQ(failure([&] { c->RemoteOpen(1); }),
                  std::make_pair(KVBindFault::NoAnswer, QStringLiteral("Controller %1 did not answer").arg(sn)));
    });
    sim->setOffline(kTwoDoor, false);

    // A controller that answers with an error text gives Refused, and the message carries that
    // text.
    sim->setFailure(kTwoDoor, Command::Status, QStringLiteral("bad state"));
    EXPECT_EQ(failure([&] { c->GetStatusText(); }),
              std::make_pair(KVBindFault::Refused, QStringLiteral("控制器 %1：bad state").arg(sn)));
    sim->setFailure(kTwoDoor, Command::Status, QString());

    // Nothing is sent for a text the protocol cannot carry.
    EXPECT_EQ(failure([&] { c->AddCard(5, 0, QStringLiteral("2026-01-01\x1f"), QStringLiteral("2026-12-31"), {}, {}, {}); }),
              std::make_pair(KVBindFault::Local, QStringLiteral("发给控制器的文字含有控制字符")));
    // The control character is caught locally, so the emulator receives no AddCard request.
    EXPECT_EQ(sim->requestCount(kTwoDoor, Command::AddCard), 0);
}
