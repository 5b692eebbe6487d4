// Sync documents under a 256-bit sync key: 10,000 journal commands made and mapped as the writer
// maps them (pack, encrypt, map, copy), and 10,000 received documents loaded (map, decrypt,
// split). Each benchmark iteration handles all 10,000; the time shown is per 10,000 documents.
// The Firestore emulator needs about 4 to 5 ms per single-document commit, so 10,000 documents
// take it some 45 s: the documents themselves must stay far below that.
#include "base/WinCrypto.h"
#include "cloud/sync/CloudSynch.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int Documents = 10000;

TSyncSender Sender()
{
    TSyncSender s;
    s.DatabaseID = QStringLiteral("Zm9vYmFyYmF6cXV4MTIzNA==");
    s.UserID = QStringLiteral("kX3bT9qLm2RZs8uVw1yPq0aBcD42");
    s.InstanceID = QStringLiteral("0123456789abcdef0123456789abcdef");
    s.ProjectID = QStringLiteral("demo-horalog");
    return s;
}

void UseKey()
{
    if (!TSymmetricCrypto::IsCryptoUsed())
        TSymmetricCrypto::GetSingleton().GenerateAESKeyAndIV(256);
}

std::unique_ptr<TSyncCmd> Journal(const TSyncSender &s, int i)
{
    return TSyncCmd::DoJournal(s, QStringLiteral("acc42"), 45000 + i % 700, (7 + i % 5) / 24.0, (12 + i % 6) / 24.0,
                               QStringLiteral("P%1").arg(i % 40), QStringLiteral("C%1").arg(i % 300),
                               QStringLiteral("K%1").arg(i % 12),
                               QStringLiteral("Kundenbesuch %1, Besprechung der Offerte").arg(i), false);
}

void BM_MakeAndSaveJournalDocuments(benchmark::State &state)
{
    UseKey();
    const TSyncSender s = Sender();
    for (auto _ : state) {
        for (int i = 0; i < Documents; ++i) {
            std::unique_ptr<TSyncCmd> cmd = Journal(s, i);
            benchmark::DoNotOptimize(cmd->SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal}));
        }
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(Documents) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_LoadJournalDocuments(benchmark::State &state)
{
    UseKey();
    const TSyncSender s = Sender();
    // What the listener hands over: documents parsed from the server's JSON.
    std::vector<IFirestoreDocumentPtr> received;
    received.reserve(Documents);
    for (int i = 0; i < Documents; ++i) {
        const IFirestoreDocumentPtr saved = Journal(s, i)->SyncDoc()->SaveObjectToDocument({omSupressSaveDefVal});
        received.push_back(TFirestoreDocument::CreateFromJSONObj(TJSON::parse(JSONText(saved->AsJSON()))));
    }
    for (auto _ : state) {
        for (const IFirestoreDocumentPtr &doc : received) {
            const std::shared_ptr<TSyncDoc> loaded = TSyncDoc::LoadFromDocument(doc);
            if (loaded->Text().isEmpty())
                state.SkipWithError("a document lost its text");
            benchmark::DoNotOptimize(loaded);
        }
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(Documents) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_MakeAndSaveJournalDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJournalDocuments)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
