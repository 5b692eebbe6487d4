// The image annotation answer of a five-page document (document text detection), about 5 MB:
//
// BM_VisionReadAndText    the answer read into its pages (as the client reads a response), each
//                         page's full text annotation made into records, its text assembled
//                         (GetText) and its lines rendered (AddStrings)
// BM_LibraryParseOnly     the same text parsed by the JSON library (ordered_json) alone
//
// Both report the peak memory of one run above what the process held before it.
#include "cloud/client/FirebaseResponse.h"
#include "cloud/client/VisionML.h"
#include "bench/BenchMemory.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>


namespace {

constexpr int Pages = 5;
constexpr qint64 TargetBytes = 5 * 1024 * 1024;

// A document text annotation as the service writes it: blocks of paragraphs of words of
// symbols, each with its bounding box, confidence and detected language or break.
QByteArray MakeAnswer()
{
    const QByteArray words[] = {"Arbeitszeit", "Projekt", "Besprechung", "Kunde", "Rapport", "Woche", "Stunden"};
    auto box = [](int x, int y) {
        return "{\"vertices\":[{\"x\":" + QByteArray::number(x) + ",\"y\":" + QByteArray::number(y) + "},{\"x\":" +
               QByteArray::number(x + 9) + ",\"y\":" + QByteArray::number(y) + "},{\"x\":" + QByteArray::number(x + 9) +
               ",\"y\":" + QByteArray::number(y + 14) + "},{\"x\":" + QByteArray::number(x) + ",\"y\":" +
               QByteArray::number(y + 14) + "}]}";
    };
    const qint64 perPage = TargetBytes / Pages;
    QList<QByteArray> pages;
    for (int p = 0; p < Pages; ++p) {
        QByteArray blocks;
        QByteArray text;
        int n = 0;
        while (blocks.size() < perPage - 4096) {
            QByteArray paragraphs;
            for (int para = 0; para < 3; ++para) {
                QByteArray wordList;
                for (int w = 0; w < 8; ++w, ++n) {
                    const QByteArray &word = words[n % 7];
                    QByteArray symbols;
                    for (int c = 0; c < word.size(); ++c) {
                        if (c)
                            symbols += ',';
                        symbols += "{\"property\":{\"detectedLanguages\":[{\"languageCode\":\"de\"}]";
                        if (c == word.size() - 1)
                            symbols += ",\"detectedBreak\":{\"type\":\"SPACE\"}";
                        symbols += "},\"boundingBox\":" + box(c * 10, n) + ",\"text\":\"" + word.mid(c, 1) +
                                   "\",\"confidence\":0.99}";
                    }
                    if (w)
                        wordList += ',';
                    wordList += "{\"property\":{\"detectedLanguages\":[{\"languageCode\":\"de\"}]},\"boundingBox\":" +
                                box(0, n) + ",\"symbols\":[" + symbols + "],\"confidence\":0.98}";
                    text += word + ' ';
                }
                if (para)
                    paragraphs += ',';
                paragraphs += "{\"boundingBox\":" + box(0, n) + ",\"words\":[" + wordList + "],\"confidence\":0.97}";
                text += "\\n";
            }
            if (!blocks.isEmpty())
                blocks += ',';
            blocks += "{\"boundingBox\":" + box(0, n) + ",\"paragraphs\":[" + paragraphs +
                      "],\"blockType\":\"TEXT\",\"confidence\":0.96}";
        }
        pages << "{\"fullTextAnnotation\":{\"pages\":[{\"property\":{\"detectedLanguages\":[{\"languageCode\":\"de\","
                 "\"confidence\":1}]},\"width\":612,\"height\":792,\"blocks\":[" +
                     blocks + "],\"confidence\":0.95}],\"text\":\"" + text +
                     "\"},\"context\":{\"uri\":\"gs://bucket/rapport.pdf\",\"pageNumber\":" + QByteArray::number(p + 1) +
                     "}}";
    }
    return "{\"responses\":[{\"responses\":[" + pages.join(',') + "],\"totalPages\":5}]}";
}

const QByteArray &Answer()
{
    static const QByteArray answer = MakeAnswer();
    return answer;
}

// Peak resident memory above the start, in MB, of one call.
template <class F>
double PeakMb(F Run)
{
    const qint64 base = BenchMemory::StartPeak();
    Run();
    return BenchMemory::PeakMb(base);
}

size_t ReadAndText(const QByteArray &Body)
{
    NetTransfer::TResult r;
    r.HasResponse = true;
    r.Status = 200;
    r.StatusText = QStringLiteral("OK");
    r.Body = Body;
    const TVisionMLResponse response{TFirebaseResponse(r)};
    size_t out = 0;
    for (int p = 0; p < response.GetNoPages(); ++p) {
        const TTextAnnotation text = response.FullTextAnnotations(p);
        out += size_t(text.GetText(0.5).size());
        QStringList lines;
        text.AddStrings(lines, 0);
        out += size_t(lines.size());
    }
    return out;
}

void BM_VisionReadAndText(benchmark::State &State)
{
    const QByteArray &answer = Answer();
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadAndText(answer));
    State.counters["answer_MB"] = double(answer.size()) / (1024.0 * 1024.0);
    State.counters["peak_MB"] = PeakMb([&] { benchmark::DoNotOptimize(ReadAndText(answer)); });
    State.SetBytesProcessed(State.iterations() * answer.size());
}
BENCHMARK(BM_VisionReadAndText)->Unit(benchmark::kMillisecond);

void BM_LibraryParseOnly(benchmark::State &State)
{
    const QByteArray &answer = Answer();
    for (auto _ : State) {
        const TJSON json = TJSON::parse(answer.constBegin(), answer.constEnd());
        benchmark::DoNotOptimize(json.size());
    }
    State.counters["peak_MB"] = PeakMb([&] {
        const TJSON json = TJSON::parse(answer.constBegin(), answer.constEnd());
        benchmark::DoNotOptimize(json.size());
    });
    State.SetBytesProcessed(State.iterations() * answer.size());
}
BENCHMARK(BM_LibraryParseOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
