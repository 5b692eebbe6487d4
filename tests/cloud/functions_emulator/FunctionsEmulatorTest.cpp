// The cloud functions client against the Functions emulator of firebase-tools, with the Auth
// emulator beside it for real ID tokens. Both are started by the CTest fixture
// functions_emulator_start (ports in HORALOG_FUNCTIONS_EMULATOR_DIR); a relay in front of the
// functions records what goes over the wire.
#include "cloud/client/Authentication.h"
#include "cloud/client/Configuration.h"
#include "cloud/client/FirebaseFunctions.h"
#include "cloud/client/FirebaseHelpers.h"
#include "cloud/client/Services.h"

#include "tests/support/ScriptedServer.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

using TestSupport::WaitUntil;

namespace {

// Returns an empty string if the file cannot be opened, which SetUp() takes as a sign that the
// emulator is not running. Trimming removes a line end after the number.
QString ReadPort(const char *Name)
{
    QFile f(QStringLiteral(HORALOG_FUNCTIONS_EMULATOR_DIR "/") + QLatin1String(Name));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

// Project and region as the first part of the request path. SetUp() appends it to the relay's
// address, and the wire test expects it again in the request line, so both follow a change made
// here.
const QString FunctionsPath = QStringLiteral("/demo-horalog/us-central1");

class FunctionsEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString port = ReadPort("port");
        const QString authPort = ReadPort("auth_port");
        // A fatal failure in SetUp() makes GoogleTest skip the test body but still run TearDown(),
        // where resetting the empty pointers does nothing.
        ASSERT_FALSE(port.isEmpty() || authPort.isEmpty())
            << "The Functions emulator is not running (no port files in " HORALOG_FUNCTIONS_EMULATOR_DIR
               "); it is started by the CTest fixture functions_emulator_start";
        // Function calls alone take this route. The Auth addresses below point straight at their
        // emulator, so sign-ups leave no bytes in the relay's record.
        Relay = std::make_unique<TestSupport::TTcpProxy>(quint16(port.toUInt()));
        const QString auth = QStringLiteral("http://127.0.0.1:") + authPort;
        TFirebaseHelpers::SetAppTerminatingForTest(false);
        // The service addresses are static state shared by the whole process. They are reset here
        // and again in TearDown(), so that no test inherits the addresses of another.
        TFirebaseServices::ResetToDefaults();
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcIdentityToolkit,
                                          auth + QStringLiteral("/identitytoolkit.googleapis.com"));
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcSecureToken,
                                          auth + QStringLiteral("/securetoken.googleapis.com"));
        TFirebaseServices::SetBaseAddress(TFirebaseServices::svcFunctions, Relay->BaseUrl() + FunctionsPath);
        Config = TFirebaseConfiguration::Create(QStringLiteral("emulator-api-key-4711"), QStringLiteral("demo-horalog"),
                                                QString(), QString(), QStringLiteral("us-central1"));
        Functions = Config->Functions();
    }

    void TearDown() override
    {
        // The functions client goes before the configuration it was obtained from. The relay lives
        // on until the fixture itself is destroyed, so it outlasts both.
        Functions.reset();
        Config.reset();
        TFirebaseServices::ResetToDefaults();
    }

    // Signs up a new user of the Auth emulator; returns its id.
    QString SignUp()
    {
        // A random part in each address keeps a sign-up from colliding with users that earlier
        // tests left in the Auth emulator.
        const QString mail = QStringLiteral("fn.") + TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSID).toLower() +
                             QStringLiteral("@horalog-test.ch");
        IFirebaseUserPtr user = Config->Auth()->SignUpWithEmailAndPasswordSynchronous(mail, "Geheim-Funktion-1");
        return user->UID();
    }

    // What the client sent since Mark.
    QByteArray SentSince(int Mark) const { return Relay->ClientData().mid(Mark); }

    // Outcome of one asynchronous call. Result stays empty after an error, which keeps "no result"
    // apart from a result that is JSON null.
    struct TAsync {
        bool Done = false;
        QString Info;
        std::optional<TJSON> Result;
        QString ErrorId;
        QString Error;
    };
    // Turns the callback interface into a call that waits. Both callbacks hold the shared pointer
    // by value, so an answer arriving after the timeout still writes into living memory. On a
    // timeout the test is marked as failed and the record comes back with Done false.
    std::shared_ptr<TAsync> Call(const QString &Name, const TJSON &Params)
    {
        auto out = std::make_shared<TAsync>();
        Functions->CallFunction(
            [out](const QString &info, const TJSON &result) {
                out->Info = info;
                out->Result = result;
                // Set last, so a waiter that sees Done finds the other members filled.
                out->Done = true;
            },
            [out](const QString &id, const QString &msg) {
                out->ErrorId = id;
                out->Error = msg;
                out->Done = true;
            },
            Name, Params);
        EXPECT_TRUE(WaitUntil([&] { return out->Done; }, 30000)) << Name.toStdString();
        return out;
    }

    std::unique_ptr<TestSupport::TTcpProxy> Relay;
    std::shared_ptr<TFirebaseConfiguration> Config;
    IFirebaseFunctionsPtr Functions;
};

} // namespace

TEST_F(FunctionsEmulator, ResultsAsynchronousAndBlocking)
{
    const QString uid = SignUp();
    const TJSON echo = TJSON{{"got", TJSON{{"a", 1}}}, {"uid", ToStd(uid)}};
    // The rows show how an answer is judged. An object below "result" is handed over unwrapped, as
    // with echo; an array arrives still inside its "result" object, as with list; a number or null
    // counts as an error. The two error texts differ because the asynchronous one contains
    // "Function call" before the name.
    const struct {
        const char *Function;
        TJSON Params;
        std::optional<TJSON> Result; // none: an error
        const char *AsyncError;
        const char *BlockingError;
    } rows[] = {
        {"echo", TJSON{{"a", 1}}, echo, nullptr, nullptr},
        {"list", TJSON::object(), TJSON::parse(R"({"result":[1,2]})"), nullptr, nullptr},
        {"five", TJSON::object(), std::nullopt, "Unexpected result of Function call five received: {\"result\":5}",
         "Unexpected result of five received: {\"result\":5}"},
        {"nothing", TJSON::object(), std::nullopt,
         "Unexpected result of Function call nothing received: {\"result\":null}",
         "Unexpected result of nothing received: {\"result\":null}"},
        {"refuse", TJSON::object(), std::nullopt, "X", "X"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Function);
        const QString name = QLatin1String(r.Function);
        const auto async = Call(name, r.Params);
        if (r.Result) {
            EXPECT_TRUE(async->Error.isEmpty()) << async->Error.toStdString();
            EXPECT_EQ(async->Info, QStringLiteral("Function call ") + name);
            ASSERT_TRUE(async->Result.has_value());
            EXPECT_EQ(*async->Result, *r.Result);
            // Runs the function a second time, now blocking, and expects the same value as from
            // the callback.
            EXPECT_EQ(Functions->CallFunctionSynchronous(name, r.Params), *r.Result);
        } else {
            EXPECT_FALSE(async->Result.has_value());
            EXPECT_EQ(async->ErrorId, QStringLiteral("Function call ") + name);
            EXPECT_EQ(async->Error, QLatin1String(r.AsyncError));
            try {
                Functions->CallFunctionSynchronous(name, r.Params);
                // Reached when the call returns normally. It records a failure without throwing,
                // so neither handler below runs.
                ADD_FAILURE() << "not raised";
            } catch (const EFirebaseFunctions &e) {
                EXPECT_EQ(e.Message(), QLatin1String(r.BlockingError));
            } catch (const EFirebaseResponse &e) {
                EXPECT_EQ(e.Message(), QLatin1String(r.BlockingError));
                // An answer with an unexpected result must arrive as EFirebaseFunctions. Should
                // five or nothing end up in this handler, the check fails even though the text
                // matches.
                EXPECT_STREQ(r.Function, "refuse") << "only the refusal is an error answer";
            }
        }
    }
}

TEST_F(FunctionsEmulator, TheRequestOnTheWire)
{
    const QString uid = SignUp();
    const QString token = Config->Auth()->Token();
    ASSERT_FALSE(token.isEmpty());
    const TJSON params = TJSON::parse(R"({"name":"Müller","list":[1,true,null]})");
    const QByteArray body = R"({"data":{"name":"M\u00fcller","list":[1,true,null]}})";

    for (bool blocking : {false, true}) {
        SCOPED_TRACE(blocking ? "blocking" : "asynchronous");
        // Taken before the call, so that the bytes after it belong to this pass of the loop and
        // not to the previous one.
        const int mark = Relay->ClientData().size();
        TJSON result;
        if (blocking) {
            result = Functions->CallFunctionSynchronous("echo", params);
        } else {
            const auto async = Call("echo", params);
            ASSERT_TRUE(async->Result.has_value()) << async->Error.toStdString();
            result = *async->Result;
        }
        // The echo returns the parameters as the function saw them, which shows that the escaped ü
        // was decoded again.
        EXPECT_EQ(result["got"], params);
        EXPECT_EQ(result["uid"], TJSON(ToStd(uid)));
        const QByteArray sent = SentSince(mark);
        EXPECT_TRUE(sent.startsWith("POST " + FunctionsPath.toUtf8() + "/echo HTTP/1.1\r\n")) << sent.left(80).constData();
        EXPECT_TRUE(sent.contains("\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n"));
        EXPECT_TRUE(sent.contains("\r\nContent-Type: application/json\r\n"));
        // The blank line directly before the body and nothing after it prove that the body went
        // out in one piece, without chunk sizes.
        EXPECT_TRUE(sent.endsWith("\r\n\r\n" + body)) << sent.right(120).constData();
        EXPECT_FALSE(sent.left(sent.indexOf("\r\n")).contains('?')) << "no query";
    }
}

TEST_F(FunctionsEmulator, SignedOutCallsGoWithoutToken)
{
    // No SignUp() here: the fixture and its configuration are new for each test, so nobody is
    // signed in.
    const int mark = Relay->ClientData().size();
    const auto async = Call("echo", TJSON{{"a", 1}});
    ASSERT_TRUE(async->Result.has_value()) << async->Error.toStdString();
    // The function reports a missing user as JSON null, not as an absent key or an empty text.
    EXPECT_EQ((*async->Result)["uid"], TJSON(nullptr));
    EXPECT_FALSE(SentSince(mark).contains("Authorization:"));
}

TEST_F(FunctionsEmulator, UnknownFunction)
{
    const auto async = Call("nope", TJSON::object());
    EXPECT_FALSE(async->Result.has_value());
    // The emulator answers 404 with a plain text, which is no error object.
    EXPECT_TRUE(async->Error.startsWith("The reponse from the firestore is not a JSON: ")) << async->Error.toStdString();
    // The same answer that reaches the error callback above is raised as an exception by the
    // blocking call.
    EXPECT_THROW(Functions->CallFunctionSynchronous("nope", TJSON::object()), EFirebaseResponse);
}
