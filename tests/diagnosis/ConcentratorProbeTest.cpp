#include "client/diagnosis/PppoeProbeProgram.h"
#include "client/diagnosis/ProbeLines.h"
#include "platform/codepage/Codepage.h"
#include "tests/diagnosis/LineNamespaces.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <thread>

namespace {

const std::string kProbe = std::string(KORVANEL_DIST_DIR) + "/korvanel-pppoe-probe";
const std::string kResponder = std::string(KORVANEL_TEST_DIST) + "/pado_responder";

std::vector<std::vector<std::string>> PadoLines(const std::string& output)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("pado\t"))
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

std::string Dashed(std::string mac)
{
    for (char& c : mac)
        c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return mac;
}

TEST(ProbeLines, EscapingRoundTripsAndKeepsFieldsApart)
{
    const std::string nasty = std::string("a\tb,c%d\ne\x7f") + '\0' + "中";
    const std::string escaped = diagnosis::EscapeField(nasty);
    EXPECT_EQ(escaped.find_first_of("\t\n,"), std::string::npos);
    EXPECT_EQ(diagnosis::UnescapeField(escaped), nasty);
    EXPECT_EQ(diagnosis::UnescapeField("100%"), "100%");
    EXPECT_EQ(diagnosis::UnescapeField("%zz%4"), "%zz%4");
}

TEST(ProbeLines, ReadsAnswersAndSkipsDamagedLines)
{
    const std::string output = "pado\teth0\t02-00-00-00-00-AC\t1500\tBRAS%2C01\tinternet,iptv\n"
                               "pado\teth0\t02-00-00-00-00-AD\tsoon\tBad\t\n"
                               "pado\teth0\t02-00-00-00-00-AE\t-5\tBad\t\n"
                               "pado\ttoo\tfew\n"
                               "error\teth1: raw socket refused\n"
                               "pado\teth1\t02-00-00-00-00-AF\t250\t宽带\t\n"
                               "done\t2\n";
    const auto outcome = diagnosis::ReadProbeOutput(output, 0);
    EXPECT_TRUE(outcome.ran);
    ASSERT_EQ(outcome.rows.size(), 2u);
    EXPECT_EQ(outcome.rows[0].number, "1");
    EXPECT_EQ(outcome.rows[0].interface, "eth0");
    EXPECT_EQ(outcome.rows[0].acName, "BRAS,01");
    EXPECT_EQ(outcome.rows[0].macAddress, "02-00-00-00-00-AC");
    EXPECT_EQ(outcome.rows[0].services, "internet, iptv");
    EXPECT_EQ(outcome.rows[0].responseTime, "1.5 ms");
    EXPECT_EQ(outcome.rows[1].number, "2");
    EXPECT_EQ(cp936::ToUtf8(outcome.rows[1].acName), "宽带");
    EXPECT_EQ(outcome.rows[1].services, "");
    EXPECT_FALSE(diagnosis::ReadProbeOutput("done\t0\n", diagnosis::kProbeCouldNotRun).ran);
    EXPECT_FALSE(diagnosis::ReadProbeOutput("", -1).ran);
}

TEST(ConcentratorProbeTool, RefusesBadArguments)
{
    std::string out;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--timeout", "x"},
                                               {"--timeout", "-1"},
                                               {"--timeout", "600000"},
                                               {"../eth0"},
                                               {"--bogus"},
                                               {"a-name-longer-than-fifteen"}}) {
        std::vector<std::string> argv{kProbe};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(RunChild(argv, "", out), 64) << args[0];
    }
}

class ConcentratorOnTheLine : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = m_line.Create();
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    int Probe(int timeoutMs, std::string& out)
    {
        return m_line.RunIn(m_line.subscriberNs,
                            {kProbe, "--timeout", std::to_string(timeoutMs), m_line.subscriberIf},
                            out);
    }

    LineNamespaces m_line;
};

TEST_F(ConcentratorOnTheLine, FindsExactlyTheConcentratorWithItsNameServiceAndAddress)
{
    const std::string why = m_line.StartConcentrator("Korvanel-Test-AC", "internet-test");
    if (!why.empty())
        GTEST_SKIP() << why;
    std::string out;
    ASSERT_EQ(Probe(1500, out), 0) << out;
    const auto answers = PadoLines(out);
    ASSERT_EQ(answers.size(), 1u) << out;
    ASSERT_EQ(answers[0].size(), 6u);
    EXPECT_EQ(answers[0][1], m_line.subscriberIf);
    EXPECT_EQ(answers[0][2], Dashed(m_line.OperatorMac()));
    EXPECT_EQ(answers[0][4], "Korvanel-Test-AC");
    EXPECT_EQ(answers[0][5], "internet-test");
    EXPECT_NE(out.find("done\t1\n"), std::string::npos);
}

TEST_F(ConcentratorOnTheLine, NoConcentratorNoAnswerWithinTheTimeout)
{
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Probe(700, out), 0) << out;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(PadoLines(out).empty()) << out;
    EXPECT_NE(out.find("done\t0\n"), std::string::npos);
    EXPECT_GE(waited, std::chrono::milliseconds(700));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(ConcentratorOnTheLine, DamagedOffersAreRejectedAndTheSoundOneKept)
{
    std::string responderOut;
    std::thread responder([&] {
        m_line.RunIn(m_line.operatorNs, {kResponder, m_line.operatorIf}, responderOut);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let it bind
    std::string out;
    const int rc = Probe(1000, out);
    responder.join();
    ASSERT_EQ(rc, 0) << out;
    const auto answers = PadoLines(out);
    ASSERT_EQ(answers.size(), 1u) << out;
    EXPECT_EQ(answers[0][4], "Good-AC");
}

TEST_F(ConcentratorOnTheLine, TheClientReadsTheProbeOfItsNamespace)
{
    const std::string why = m_line.StartConcentrator("Korvanel-Test-AC", "internet-test");
    if (!why.empty())
        GTEST_SKIP() << why;
    diagnosis::ConcentratorOutcome outcome;
    // A thread of our own enters the subscriber's namespace; the probe it
    // starts lives there too.
    std::thread client([&] {
        const int ns = open(("/run/netns/" + m_line.subscriberNs).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
            return;
        close(ns);
        outcome = diagnosis::PppoeProbeProgram(std::chrono::milliseconds(1000), kProbe).Probe({});
    });
    client.join();
    EXPECT_TRUE(outcome.ran);
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_EQ(outcome.rows[0].acName, "Korvanel-Test-AC");
    EXPECT_EQ(outcome.rows[0].services, "internet-test");
    EXPECT_EQ(outcome.rows[0].macAddress, Dashed(m_line.OperatorMac()));
    EXPECT_EQ(outcome.rows[0].interface, m_line.subscriberIf);
}

TEST(ConcentratorProbeProgram, AMissingProgramCouldNotRun)
{
    const auto outcome =
        diagnosis::PppoeProbeProgram(std::chrono::milliseconds(100), "/nonexistent/probe")
            .Probe({});
    EXPECT_FALSE(outcome.ran);
    EXPECT_TRUE(outcome.rows.empty());
}

} // namespace
