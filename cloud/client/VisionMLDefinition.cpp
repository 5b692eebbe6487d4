/*
 * Turns the JSON of the image annotation service into records, and the records into indented text.
 * Each SetFromJSON reads one JSON object with the small typed helpers and passes nested objects
 * and arrays on to other records through Sub and List. Missing or wrongly typed input becomes an
 * empty value in those helpers, so the records need few checks of their own. Writing follows the
 * same tree: AddStrings appends lines to the caller's list and gives its children a deeper indent,
 * while AsStr returns a single text. Enumerations are converted through name tables.
 */
#include "cloud/client/VisionMLDefinition.h"

#include <cmath>
#include <limits>

namespace {

// ---------------------------------------------------------------- tolerant JSON reading
// Data from the service never trips an assertion: a key that is missing or of another type
// reads as the empty value.

const TJSON *Member(const TJSON &Obj, const char *Key)
{
    // The type test makes a null or a list a valid argument, which Sub and List depend on when
    // they pass on what they found.
    if (!Obj.is_object())
        return nullptr;
    const auto it = Obj.find(Key);
    // Points into Obj and is valid only as long as Obj is neither changed nor destroyed.
    return it == Obj.end() ? nullptr : &*it;
}

// Nothing is converted: a number under the key reads as an empty string, like a missing key.
QString Str(const TJSON &Obj, const char *Key)
{
    const TJSON *v = Member(Obj, Key);
    return v && v->is_string() ? FromStd(v->get_ref<const std::string &>()) : QString();
}

// A number written as a string, such as "0.5", is not parsed and gives Default.
double Num(const TJSON &Obj, const char *Key, double Default = 0)
{
    const TJSON *v = Member(Obj, Key);
    if (!v || !v->is_number())
        return Default;
    const double d = v->get<double>();
    // Keeps NaN and infinity out of the records, so the rounding and formatting further down work
    // on finite values.
    return std::isfinite(d) ? d : Default;
}

// Goes through Num, so 12.0 and 11.6 both read as 12, and halves round away from zero: 2.5 gives
// 3.
int Int(const TJSON &Obj, const char *Key)
{
    const double d = Num(Obj, Key);
    // Limits are applied before rounding, because a value beyond the integer range has no defined
    // result in lround or the cast. 3000000000 gives 2147483647.
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(std::lround(d));
}

// True only for the JSON value true; 1 and "true" read as false.
bool Bool(const TJSON &Obj, const char *Key)
{
    const TJSON *v = Member(Obj, Key);
    return v && v->is_boolean() && v->get<bool>();
}

const TJSON &Sub(const TJSON &Obj, const char *Key)
{
    // A JSON null shared by all callers. Since every helper reads nothing from it, a missing
    // nested object resets the nested record to empty values, and the caller needs no branch.
    // Being static, it can be returned by reference.
    static const TJSON none;
    const TJSON *v = Member(Obj, Key);
    return v ? *v : none;
}

// The elements of an array member, each read into a new record.
template <class T>
std::vector<T> List(const TJSON &Obj, const char *Key)
{
    std::vector<T> out;
    const TJSON *v = Member(Obj, Key);
    // A missing member and one that is no array both give an empty list.
    if (!v || !v->is_array())
        return out;
    out.reserve(v->size());
    for (const TJSON &e : *v) {
        // A new item for each element, so no value carries over from the one before. An element
        // that is no object gives an empty record and keeps its place.
        T item;
        item.SetFromJSON(e);
        out.push_back(std::move(item));
    }
    return out;
}

// ---------------------------------------------------------------- text helpers

QString Blanks(int Indent) { return QString(std::max(Indent, 0), QLatin1Char(' ')); }

// Quotes inside the text are not escaped; the result is meant for reading, not for parsing.
QString Quoted(const QString &Text) { return QLatin1Char('"') + Text + QLatin1Char('"'); }

// "%d" of a value that the service gives with decimals: the nearest whole number.
QString Whole(double Value) { return QString::number(qint64(std::llround(Value))); }

QString Decimal(double Value) { return QString::number(Value, 'g', 6); }

// Index counts from 0 and is shown from 1: ("Word", 0, 3) gives "Word 1 of 3". What is filled in
// first, so it must not contain a place marker such as %2 itself.
QString OfTotal(const char *What, size_t Index, size_t Count)
{
    return QStringLiteral("%1 %2 of %3").arg(QLatin1String(What)).arg(Index + 1).arg(Count);
}

QString Language(const QString &Code) { return TFirebaseHelpers::GetLanguageInEnglishFromCode(Code); }

// Joins the non-empty texts as lines, the result without leading and trailing blanks and breaks.
QString JoinLines(const QStringList &Texts)
{
    QStringList lines;
    // Dropping empty texts avoids blank lines where a part was left out for its confidence: "A",
    // "" and "B" give two lines.
    for (const QString &t : Texts)
        if (!t.isEmpty())
            lines << t;
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Serves blocks and pages alike. MinConfidence is just handed down; the comparison is made in
// TParagraph::GetText.
template <class T>
QString JoinTexts(const std::vector<T> &Items, double MinConfidence)
{
    QStringList texts;
    for (const T &item : Items)
        texts << item.GetText(MinConfidence);
    return JoinLines(texts);
}

// One row of a name table. The value is a plain int, so the two lookups below serve every
// enumeration.
struct TName {
    int Value;
    const char *Text;
};

// Text without a row gives the enum value 0, so a name that the service adds later does not raise.
// The first matching row wins.
template <class E, size_t N>
E FromName(const TName (&Names)[N], const QString &Text, Qt::CaseSensitivity Case)
{
    for (const TName &n : Names)
        if (Text.compare(QLatin1String(n.Text), Case) == 0)
            return E(n.Value);
    return E(0);
}

// An empty result means that the value has no row; the callers choose their own fallback.
template <size_t N>
QString NameOf(const TName (&Names)[N], int Value)
{
    for (const TName &n : Names)
        if (n.Value == Value)
            return QLatin1String(n.Text);
    return QString();
}

// Has no row for lhUnknown: missing or unfamiliar text gets the value 0 from FromName. The table
// of display texts below does need that row, as LikelihoodAsStr falls back on it.
const TName LikelihoodNames[] = {{lhVeryUnlikely, "VERY_UNLIKELY"}, {lhUnlikely, "UNLIKELY"},
                                 {lhPossible, "POSSIBLE"},          {lhLikely, "LIKELY"},
                                 {lhVeryLikely, "VERY_LIKELY"}};
const TName LikelihoodTexts[] = {{lhUnknown, "unknown likelihood"}, {lhVeryUnlikely, "very unlikely"},
                                 {lhUnlikely, "unlikely"},           {lhPossible, "possible"},
                                 {lhLikely, "likely"},               {lhVeryLikely, "very likely"}};
// Like the likelihoods, split into the names the service uses and the texts shown. Only the second
// has a row for btUnkown.
const TName BlockTypeNames[] = {
    {btText, "TEXT"}, {btTable, "TABLE"}, {btPicture, "PICTURE"}, {btRuler, "RULER"}, {btBarcode, "BARCODE"}};
const TName BlockTypeTexts[] = {{btUnkown, "Unknown"}, {btText, "Text"},   {btTable, "Table"},
                                {btPicture, "Picture"}, {btRuler, "Ruler"}, {btBarcode, "Barcode"}};
// Neither of the two break tables has a row for "no break", so such a value turns into an empty
// text and is left out of the output.
const TName BreakNames[] = {{dbtSpace, "SPACE"},
                            {dbtSureSpace, "SURE_SPACE"},
                            {dbtEOLSureSpace, "EOL_SURE_SPACE"},
                            {dtbHyphen, "HYPHEN"},
                            {dbtLineBreak, "LINE_BREAK"}};
const TName BreakTexts[] = {{dbtSpace, "regular space"},
                            {dbtSureSpace, "wide space"},
                            {dbtEOLSureSpace, "line-wrapping"},
                            {dtbHyphen, "end line hyphen"},
                            {dbtLineBreak, "end line break"}};
// Used in both directions, so the text shown for a landmark is the service's own name. The row for
// flmUnkown must stay, since FaceLandmarkTypeAsStr falls back on it.
const TName LandmarkNames[] = {{flmUnkown, "UNKNOWN_LANDMARK"},
                               {flmLeftEye, "LEFT_EYE"},
                               {flmRightEye, "RIGHT_EYE"},
                               {flmLeftOfLeftEyeBrow, "LEFT_OF_LEFT_EYEBROW"},
                               {flmRightOfLeftEyeBrow, "RIGHT_OF_LEFT_EYEBROW"},
                               {flmLeftOfRightEyeBrow, "LEFT_OF_RIGHT_EYEBROW"},
                               {flmRightOfRightEyeBrow, "RIGHT_OF_RIGHT_EYEBROW"},
                               {flmMidpointBetweenEyes, "MIDPOINT_BETWEEN_EYES"},
                               {flmNoseTip, "NOSE_TIP"},
                               {flmUpperLip, "UPPER_LIP"},
                               {flmLowerLip, "LOWER_LIP"},
                               {flmMouthLeft, "MOUTH_LEFT"},
                               {flmMouthRight, "MOUTH_RIGHT"},
                               {flmMouthCenter, "MOUTH_CENTER"},
                               {flmNoseBottomRight, "NOSE_BOTTOM_RIGHT"},
                               {flmNoseBottomLeft, "NOSE_BOTTOM_LEFT"},
                               {flmNoseBottomCenter, "NOSE_BOTTOM_CENTER"},
                               {flmLeftEyeTopBoundary, "LEFT_EYE_TOP_BOUNDARY"},
                               {flmLeftEyeRightCorner, "LEFT_EYE_RIGHT_CORNER"},
                               {flmLeftEyeBottomBoundary, "LEFT_EYE_BOTTOM_BOUNDARY"},
                               {flmLeftEyeLeftCorner, "LEFT_EYE_LEFT_CORNER"},
                               {flmRightEyeTopBoundary, "RIGHT_EYE_TOP_BOUNDARY"},
                               {flmRightEyeRightCorner, "RIGHT_EYE_RIGHT_CORNER"},
                               {flmRightEyeBottomBoundary, "RIGHT_EYE_BOTTOM_BOUNDARY"},
                               {flmRightEyeLeftCorner, "RIGHT_EYE_LEFT_CORNER"},
                               {flmLeftEyebrowUpperMidpoint, "LEFT_EYEBROW_UPPER_MIDPOINT"},
                               {flmRightEyebrowUpperMidpoint, "RIGHT_EYEBROW_UPPER_MIDPOINT"},
                               {flmLeftEarTragion, "LEFT_EAR_TRAGION"},
                               {flmRightEarTragion, "RIGHT_EAR_TRAGION"},
                               {flmLeftEyePupil, "LEFT_EYE_PUPIL"},
                               {flmRightEyePupil, "RIGHT_EYE_PUPIL"},
                               {flmForeheadGlabella, "FOREHEAD_GLABELLA"},
                               {flmChinGnathion, "CHIN_GNATHION"},
                               {flmChinLeftGonion, "CHIN_LEFT_GONION"},
                               {flmChinRightGonion, "CHIN_RIGHT_GONION"},
                               {flmLeftCheekCenter, "LEFT_CHEEK_CENTER"},
                               {flmRightCheekCenter, "RIGHT_CHEEK_CENTER"}};

// A missing key gives an empty string, which matches no name and so ends as the value 0.
TLikelihood Likelihood(const TJSON &Obj, const char *Key)
{
    return TVisionMLText::LikelihoodFromStr(Str(Obj, Key));
}

// An empty list adds no line at all. Otherwise a line reads like "Full matching image 1 of 2: URL:
// " followed by the address.
void AddImages(QStringList &s, int Indent, const char *What, const std::vector<TWebImage> &Images)
{
    for (size_t i = 0; i < Images.size(); ++i)
        s << Blanks(Indent) + OfTotal(What, i, Images.size()) + QStringLiteral(": ") + Images[i].AsStr();
}

} // namespace

// ================================================================ enumerations

TLikelihood TVisionMLText::LikelihoodFromStr(const QString &Text)
{
    return FromName<TLikelihood>(LikelihoodNames, Text, Qt::CaseSensitive);
}

QString TVisionMLText::LikelihoodAsStr(TLikelihood Value)
{
    const QString text = NameOf(LikelihoodTexts, Value);
    // A number outside the table is shown as "unknown likelihood", so the sentences built around
    // it are never left with a gap.
    return text.isEmpty() ? NameOf(LikelihoodTexts, lhUnknown) : text;
}

TBlockType TVisionMLText::BlockTypeFromStr(const QString &Text)
{
    return FromName<TBlockType>(BlockTypeNames, Text, Qt::CaseSensitive);
}

QString TVisionMLText::BlockTypeAsStr(TBlockType Value)
{
    const QString text = NameOf(BlockTypeTexts, Value);
    return text.isEmpty() ? NameOf(BlockTypeTexts, btUnkown) : text;
}

TDetectedBreakType TVisionMLText::DetectedBreakTypeFromStr(const QString &Text)
{
    // Ignores case, unlike the other enumerations here: "line_break" is accepted as well as
    // "LINE_BREAK".
    return FromName<TDetectedBreakType>(BreakNames, Text, Qt::CaseInsensitive);
}

// dbtLineBreak gives "Break: end line break", or "Prepends break: end line break" with IsPrefix.
// Without a known break the text is empty, which TTextProperty::AsStr uses to skip it.
QString TVisionMLText::DetectedBreakAsStr(TDetectedBreakType Value, bool IsPrefix)
{
    const QString text = NameOf(BreakTexts, Value);
    if (text.isEmpty())
        return QString();
    return (IsPrefix ? QStringLiteral("Prepends break: ") : QStringLiteral("Break: ")) + text;
}

TFaceLandmarkType TVisionMLText::FaceLandmarkTypeFromStr(const QString &Text)
{
    return FromName<TFaceLandmarkType>(LandmarkNames, Text, Qt::CaseSensitive);
}

QString TVisionMLText::FaceLandmarkTypeAsStr(TFaceLandmarkType Value)
{
    const QString text = NameOf(LandmarkNames, Value);
    return text.isEmpty() ? NameOf(LandmarkNames, flmUnkown) : text;
}

// Takes a fraction, not a percentage: 0.9567 gives "95.7%" and 1 gives "100.0%". Values above 1
// are not cut off.
QString TVisionMLText::Percent(double Value) { return QString::asprintf("%3.1f%%", Value * 100); }

// ================================================================ records

void TErrorStatus::Init() { *this = TErrorStatus(); }

void TErrorStatus::SetFromJSON(const TJSON &Error)
{
    // Needed because Details is appended to below; without the reset, a record read twice would
    // keep the old details.
    Init();
    if (!Error.is_object())
        return;
    // Being an object is enough: even {} counts as an error, with code 0 and an empty message.
    ErrorFound = true;
    ErrorCode = Int(Error, "code");
    ErrorMessage = Str(Error, "message");
    const TJSON *details = Member(Error, "details");
    // The details may have any shape, so each is kept as its JSON text instead of being read into
    // a record.
    if (details && details->is_array())
        for (const TJSON &d : *details)
            Details << FromStd(JSONText(d));
}

// Code 3 with the message "Bad image" gives: Error "Bad image" (3). The details are not part of
// this text.
QString TErrorStatus::AsStr() const { return QStringLiteral("Error \"%1\" (%2)").arg(ErrorMessage).arg(ErrorCode); }

void TVertex::Init() { *this = TVertex(); }
// Every field is assigned, so no Init is needed before a second read. A coordinate that is left
// out reads as 0: {"y": 12} becomes [x: 0, y: 12].
void TVertex::SetFromJSON(const TJSON &Vertex)
{
    x = Int(Vertex, "x");
    y = Int(Vertex, "y");
}
QString TVertex::AsStr() const { return QStringLiteral("[x: %1, y: %2]").arg(x).arg(y); }

void TNormalizedVertex::Init() { *this = TNormalizedVertex(); }
// Kept as doubles, because rounding to whole numbers as in TVertex would destroy coordinates such
// as 0.25.
void TNormalizedVertex::SetFromJSON(const TJSON &Vertex)
{
    x = Num(Vertex, "x");
    y = Num(Vertex, "y");
}
QString TNormalizedVertex::AsStr() const { return QStringLiteral("[x: %1, y: %2]").arg(Decimal(x), Decimal(y)); }

void TBoundingPoly::Init() { *this = TBoundingPoly(); }
// The two lists are read independently, so either, both or none may be filled.
void TBoundingPoly::SetFromJSON(const TJSON &Poly)
{
    Vertices = List<TVertex>(Poly, "vertices");
    NormalizedVertices = List<TNormalizedVertex>(Poly, "normalizedVertices");
}
// Empty when there are no points of either kind, and callers test for that to avoid a blank line.
// With both kinds the two parts are separated by a comma.
QString TBoundingPoly::AsStr() const
{
    QStringList parts;
    if (!Vertices.empty()) {
        QStringList points;
        for (const TVertex &v : Vertices)
            points << v.AsStr();
        parts << QStringLiteral("Vertices: ") + points.join(QLatin1Char(' '));
    }
    if (!NormalizedVertices.empty()) {
        QStringList points;
        for (const TNormalizedVertex &v : NormalizedVertices)
            points << v.AsStr();
        parts << QStringLiteral("Normalized Vertices: ") + points.join(QLatin1Char(' '));
    }
    return parts.join(QStringLiteral(", "));
}

void TLocationInfo::Init() { *this = TLocationInfo(); }
void TLocationInfo::SetFromJSON(const TJSON &Location)
{
    // The coordinates are one level down; without "latLng" both read as 0.
    const TJSON &latLng = Sub(Location, "latLng");
    Latitude = Num(latLng, "latitude");
    Longitude = Num(latLng, "longitude");
}
void TLocationInfo::AddStrings(QStringList &s, int Indent) const
{
    // Six decimals in a field of at least nine characters: 52.5 fills it as "52.500000", while
    // 8.25 gets one leading blank.
    s << Blanks(Indent) + QString::asprintf("Location latitude %9.6f longitude %9.6f", Latitude, Longitude);
}

void TProperty::Init() { *this = TProperty(); }
void TProperty::SetFromJSON(const TJSON &Property)
{
    Name = Str(Property, "name");
    Value = Str(Property, "value");
    bool ok = false;
    // The number is expected as a string, the usual JSON form for 64-bit integers, which a double
    // cannot hold exactly. The whole string must be a number: "42" is read, "42a" gives 0.
    uInt64Value = Str(Property, "uint64Value").toULongLong(&ok);
    if (!ok)
        uInt64Value = 0;
}
void TProperty::AddStrings(QStringList &s, int Indent) const
{
    QString line = Blanks(Indent) + QStringLiteral("Property \"%1\"=%2").arg(Name, Value);
    // 0 stands for "no number" and is not shown. Name "size", value "big" and number 42 give:
    // Property "size"=big (42).
    if (uInt64Value != 0)
        line += QStringLiteral(" (%1)").arg(uInt64Value);
    s << line;
}

void TEntityAnnotation::Init() { *this = TEntityAnnotation(); }
// Read for labels, landmarks, logos and texts alike, so which fields are filled depends on the
// kind; the rest stay empty or 0.
void TEntityAnnotation::SetFromJSON(const TJSON &Entity)
{
    Id = Str(Entity, "mid");
    Locale = Str(Entity, "locale");
    Description = Str(Entity, "description");
    Score = Num(Entity, "score");
    Topicality = Num(Entity, "topicality");
    Confidence = Num(Entity, "confidence");
    // Called even without a polygon: the null from Sub empties both point lists.
    BoundingBox.SetFromJSON(Sub(Entity, "boundingPoly"));
    Locations = List<TLocationInfo>(Entity, "locations");
    Properties = List<TProperty>(Entity, "properties");
}
void TEntityAnnotation::AddStrings(QStringList &s, int Indent) const
{
    QString line = Blanks(Indent) + Quoted(Description);
    // A score of 0 is taken as not given and left out, and so are an empty locale and id below.
    if (Score > 0)
        line += QStringLiteral(" score ") + TVisionMLText::Percent(Score);
    // Topicality is shown only when it tells more than the score. With a score of 0.95, a
    // topicality of 0.955 is left out, while 0.80 adds "topicality 80.0%".
    if (Topicality > 0 && std::fabs(Topicality - Score) > 0.01)
        line += QStringLiteral(" topicality ") + TVisionMLText::Percent(Topicality);
    if (!Locale.isEmpty())
        line += QStringLiteral(" locale ") + Locale;
    if (!Id.isEmpty())
        line += QStringLiteral(" (mid ") + Id + QLatin1Char(')');
    s << line;
    const QString poly = BoundingBox.AsStr();
    if (!poly.isEmpty())
        s << Blanks(Indent + 2) + poly;
    // Each entry gets a counting line two blanks deeper than the entity, and its own content two
    // deeper again.
    for (size_t i = 0; i < Locations.size(); ++i) {
        s << Blanks(Indent + 2) + OfTotal("Location", i, Locations.size());
        Locations[i].AddStrings(s, Indent + 4);
    }
    for (size_t i = 0; i < Properties.size(); ++i) {
        s << Blanks(Indent + 2) + OfTotal("Property", i, Properties.size());
        Properties[i].AddStrings(s, Indent + 4);
    }
}

void TFacePosition::Init() { *this = TFacePosition(); }
// Coordinates keep their fractions, and a missing one reads as 0.
void TFacePosition::SetFromJSON(const TJSON &Position)
{
    x = Num(Position, "x");
    y = Num(Position, "y");
    z = Num(Position, "z");
}
QString TFacePosition::AsStr() const
{
    return QStringLiteral("[x: %1, y: %2, z: %3]").arg(Decimal(x), Decimal(y), Decimal(z));
}

void TFaceLandmark::Init() { *this = TFaceLandmark(); }
void TFaceLandmark::SetFromJSON(const TJSON &Landmark)
{
    // An unfamiliar type does not drop the landmark: its position is kept and the type gets the
    // value 0.
    FaceLandmarkType = TVisionMLText::FaceLandmarkTypeFromStr(Str(Landmark, "type"));
    Position.SetFromJSON(Sub(Landmark, "position"));
}
void TFaceLandmark::AddStrings(QStringList &s, int Indent) const
{
    s << Blanks(Indent) + QStringLiteral("Face landmark %1 at %2")
                              .arg(TVisionMLText::FaceLandmarkTypeAsStr(FaceLandmarkType), Position.AsStr());
}

void TFaceAnnotation::Init() { *this = TFaceAnnotation(); }
// The two polygons are separate results under similar keys: "boundingPoly" goes to BoundingPoly
// and "fdBoundingPoly" to FaceDetectionBP.
void TFaceAnnotation::SetFromJSON(const TJSON &Face)
{
    BoundingPoly.SetFromJSON(Sub(Face, "boundingPoly"));
    FaceDetectionBP.SetFromJSON(Sub(Face, "fdBoundingPoly"));
    FaceLandmarks = List<TFaceLandmark>(Face, "landmarks");
    RollAngle = Num(Face, "rollAngle");
    PanAngle = Num(Face, "panAngle");
    TiltAngle = Num(Face, "tiltAngle");
    DetectionConfidence = Num(Face, "detectionConfidence");
    LandmarkingConfidence = Num(Face, "landmarkingConfidence");
    // From here on each rating is a name such as "VERY_LIKELY", not a number, and goes through the
    // name table.
    JoyLikelihood = Likelihood(Face, "joyLikelihood");
    SorrowLikelihood = Likelihood(Face, "sorrowLikelihood");
    AngerLikelihood = Likelihood(Face, "angerLikelihood");
    SurpriseLikelihood = Likelihood(Face, "surpriseLikelihood");
    UnderExposedLikelihood = Likelihood(Face, "underExposedLikelihood");
    BlurredLikelihood = Likelihood(Face, "blurredLikelihood");
    HeadwearLikelihood = Likelihood(Face, "headwearLikelihood");
}
// Writes its summary lines even when values are missing, then one line per landmark. The polygons
// are left out of the text and can be read from the record.
void TFaceAnnotation::AddStrings(QStringList &s, int Indent) const
{
    const QString in = Blanks(Indent);
    s << in + QStringLiteral("Face detection confidence ") + TVisionMLText::Percent(DetectionConfidence);
    s << in + QStringLiteral("Face angles roll %1\u00b0 pan/yaw %2\u00b0 tilt/pitch %3\u00b0")
                  .arg(Whole(RollAngle), Whole(PanAngle), Whole(TiltAngle));
    s << in + QStringLiteral("Landmarking confidence ") + TVisionMLText::Percent(LandmarkingConfidence);
    s << in + QStringLiteral("Emotions: joy %1, sorrow %2, anger %3, surprise %4")
                  .arg(TVisionMLText::LikelihoodAsStr(JoyLikelihood), TVisionMLText::LikelihoodAsStr(SorrowLikelihood),
                       TVisionMLText::LikelihoodAsStr(AngerLikelihood),
                       TVisionMLText::LikelihoodAsStr(SurpriseLikelihood));
    s << in + QStringLiteral("Face detection details: under exposed %1, blurred %2, head wear %3")
                  .arg(TVisionMLText::LikelihoodAsStr(UnderExposedLikelihood),
                       TVisionMLText::LikelihoodAsStr(BlurredLikelihood),
                       TVisionMLText::LikelihoodAsStr(HeadwearLikelihood));
    for (const TFaceLandmark &l : FaceLandmarks)
        l.AddStrings(s, Indent + 2);
}

void TLocalizedObjectAnnotation::Init() { *this = TLocalizedObjectAnnotation(); }
// Holds the same fields as TObjectAnnotation plus the polygon, which is why both can share
// ObjectLine.
void TLocalizedObjectAnnotation::SetFromJSON(const TJSON &Object)
{
    Id = Str(Object, "mid");
    LanguageCode = Str(Object, "languageCode");
    Name = Str(Object, "name");
    Score = Num(Object, "score");
    BoundingPoly.SetFromJSON(Sub(Object, "boundingPoly"));
}

namespace {

// The line of a found object: its quoted name, its language, its score and its id.
QString ObjectLine(const QString &Name, const QString &LanguageCode, double Score, const QString &Id)
{
    // Parts without a value are left out: "Dog" with a score of 0.5, no language and no id gives
    // "Dog" score 50.0%.
    QString line = Quoted(Name);
    if (!LanguageCode.isEmpty())
        line += QStringLiteral(" language ") + Language(LanguageCode);
    if (Score > 0)
        line += QStringLiteral(" score ") + TVisionMLText::Percent(Score);
    if (!Id.isEmpty())
        line += QStringLiteral(" (mid: %1)").arg(Id);
    return line;
}

} // namespace

void TLocalizedObjectAnnotation::AddStrings(QStringList &s, int Indent) const
{
    s << Blanks(Indent) + ObjectLine(Name, LanguageCode, Score, Id);
    const QString poly = BoundingPoly.AsStr();
    // The polygon gets its own deeper line, and none when there are no points.
    if (!poly.isEmpty())
        s << Blanks(Indent + 2) + poly;
}

void TDetectedLanguage::Init() { *this = TDetectedLanguage(); }
void TDetectedLanguage::SetFromJSON(const TJSON &Lang)
{
    LanguageCode = Str(Lang, "languageCode");
    Confidence = Num(Lang, "confidence");
}
QString TDetectedLanguage::AsStr() const
{
    QString text = Quoted(Language(LanguageCode));
    // A confidence of 0 is treated as not given, so the text ends after the language name.
    if (Confidence > 0)
        text += QStringLiteral(" confidence ") + TVisionMLText::Percent(Confidence);
    return text;
}

void TTextProperty::Init() { *this = TTextProperty(); }
void TTextProperty::SetFromJSON(const TJSON &Property)
{
    DetectedLanguages = List<TDetectedLanguage>(Property, "detectedLanguages");
    // "detectedBreak" is often absent; the null from Sub then gives an empty type name and a false
    // prefix flag, which shows as no break.
    const TJSON &detectedBreak = Sub(Property, "detectedBreak");
    DetectedBreakType = TVisionMLText::DetectedBreakTypeFromStr(Str(detectedBreak, "type"));
    DetectedBreakIsPrefix = Bool(detectedBreak, "isPrefix");
}
// The languages come first, then the break. The text is empty when there is neither, and
// WithProperty relies on that.
QString TTextProperty::AsStr() const
{
    QStringList parts;
    for (const TDetectedLanguage &l : DetectedLanguages)
        parts << l.AsStr();
    const QString brk = TVisionMLText::DetectedBreakAsStr(DetectedBreakType, DetectedBreakIsPrefix);
    if (!brk.isEmpty())
        parts << brk;
    return parts.join(QStringLiteral(", "));
}

namespace {

// Adds the comma only when there is something to add, so a symbol, word or page without properties
// does not end in ", ".
QString WithProperty(const QString &Text, const TTextProperty &Property)
{
    const QString p = Property.AsStr();
    return p.isEmpty() ? Text : Text + QStringLiteral(", ") + p;
}

} // namespace

void TSymbols::Init() { *this = TSymbols(); }
// Despite its name, one record holds one symbol; the list of them is in TWord.
void TSymbols::SetFromJSON(const TJSON &Symbol)
{
    TextProperty.SetFromJSON(Sub(Symbol, "property"));
    BoundingBox.SetFromJSON(Sub(Symbol, "boundingBox"));
    Text = Str(Symbol, "text");
    Confidence = Num(Symbol, "confidence");
}
// For the text "A" and a confidence of 0.98 this begins: "A", 98.0% confidence. The properties
// follow.
QString TSymbols::AsStr() const
{
    return WithProperty(Quoted(Text) + QStringLiteral(", ") + TVisionMLText::Percent(Confidence) +
                            QStringLiteral(" confidence"),
                        TextProperty);
}

void TWord::Init() { *this = TWord(); }
// A word has no text of its own in the record; GetText puts it together from the symbols.
void TWord::SetFromJSON(const TJSON &Word)
{
    TextProperty.SetFromJSON(Sub(Word, "property"));
    BoundingBox.SetFromJSON(Sub(Word, "boundingBox"));
    Symbols = List<TSymbols>(Word, "symbols");
    Confidence = Num(Word, "confidence");
}
QString TWord::GetText() const
{
    QString text;
    // Symbols are joined without a separator, so "c", "a" and "t" give "cat". Detected breaks are
    // not turned into characters; the blanks between words are added by the paragraph.
    for (const TSymbols &sym : Symbols)
        text += sym.Text;
    return text;
}
QString TWord::AsStr() const
{
    return WithProperty(Quoted(GetText()) + QStringLiteral(", confidence ") + TVisionMLText::Percent(Confidence),
                        TextProperty);
}
// Writes the symbols only. The line for the word itself comes from the paragraph, which calls
// AsStr first.
void TWord::AddStrings(QStringList &s, int Indent) const
{
    for (size_t i = 0; i < Symbols.size(); ++i)
        s << Blanks(Indent) + OfTotal("Symbols", i, Symbols.size()) + QStringLiteral(": ") + Symbols[i].AsStr();
}

void TParagraph::Init() { *this = TParagraph(); }
void TParagraph::SetFromJSON(const TJSON &Paragraph)
{
    TextProperty.SetFromJSON(Sub(Paragraph, "property"));
    BoundingBox.SetFromJSON(Sub(Paragraph, "boundingBox"));
    Words = List<TWord>(Paragraph, "words");
    Confidence = Num(Paragraph, "confidence");
}
// Decides for the paragraph as a whole; the confidence of single words is not looked at.
QString TParagraph::GetText(double MinConfidence) const
{
    // 0 counts as "no confidence given" and passes. The limit itself is excluded: with
    // MinConfidence 0.5 a paragraph of 0.5 is dropped, one of 0.51 is kept.
    if (Confidence != 0 && Confidence <= MinConfidence)
        return QString();
    QStringList words;
    for (const TWord &w : Words)
        words << w.GetText();
    // Joins with single blanks whatever breaks were detected, so a paragraph printed over several
    // lines comes back as one.
    return words.join(QLatin1Char(' ')).trimmed();
}
void TParagraph::AddStrings(QStringList &s, int Indent) const
{
    for (size_t i = 0; i < Words.size(); ++i) {
        // The line of the word comes before its symbols, which go two blanks deeper.
        s << Blanks(Indent) + OfTotal("Word", i, Words.size()) + QStringLiteral(": ") + Words[i].AsStr();
        Words[i].AddStrings(s, Indent + 2);
    }
}

void TBlock::Init() { *this = TBlock(); }
void TBlock::SetFromJSON(const TJSON &Block)
{
    TextProperty.SetFromJSON(Sub(Block, "property"));
    BoundingBox.SetFromJSON(Sub(Block, "boundingBox"));
    Paragraphs = List<TParagraph>(Block, "paragraphs");
    // A missing or unfamiliar type gets the value 0 and does not drop the block's paragraphs.
    BlockType = TVisionMLText::BlockTypeFromStr(Str(Block, "blockType"));
    Confidence = Num(Block, "confidence");
}
// The block's own confidence is not compared with MinConfidence; only its paragraphs are filtered.
QString TBlock::GetText(double MinConfidence) const { return JoinTexts(Paragraphs, MinConfidence); }
void TBlock::AddStrings(QStringList &s, int Indent) const
{
    s << Blanks(Indent) + QStringLiteral("Block type: ") + TVisionMLText::BlockTypeAsStr(BlockType) +
             QStringLiteral(" confidence ") + TVisionMLText::Percent(Confidence);
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        // Shows the text of the paragraph as one line, then its words and symbols one level
        // further in.
        s << Blanks(Indent + 2) + OfTotal("Paragraph", i, Paragraphs.size()) + QStringLiteral(": ") +
                 Paragraphs[i].GetText();
        Paragraphs[i].AddStrings(s, Indent + 4);
    }
}

void TTextPages::Init() { *this = TTextPages(); }
void TTextPages::SetFromJSON(const TJSON &Page)
{
    // Unlike the smaller parts, a page is read with a width and height and without a bounding box.
    TextProperty.SetFromJSON(Sub(Page, "property"));
    Width = Int(Page, "width");
    Height = Int(Page, "height");
    Blocks = List<TBlock>(Page, "blocks");
    Confidence = Num(Page, "confidence");
}
// One line per paragraph over all blocks. Blocks that become empty through the filter leave no
// gap.
QString TTextPages::GetText(double MinConfidence) const { return JoinTexts(Blocks, MinConfidence); }
void TTextPages::AddStrings(QStringList &s, int Indent) const
{
    // The indent is part of the text given to WithProperty, so the languages and break are
    // appended to the same line.
    s << WithProperty(Blanks(Indent) + QStringLiteral("width %1, height %2, confidence ").arg(Width).arg(Height) +
                          TVisionMLText::Percent(Confidence),
                      TextProperty);
    for (const TBlock &b : Blocks)
        b.AddStrings(s, Indent + 2);
}

void TTextAnnotation::Init() { *this = TTextAnnotation(); }
void TTextAnnotation::SetFromJSON(const TJSON &Annotation)
{
    Text = Str(Annotation, "text");
    // The text as one line: its line breaks and other control characters written as in JSON.
    const std::string encoded = JSONText(TJSON(ToStd(Text)));
    // Cuts off the quotes around the JSON string. Even an empty text is encoded as two quotes, so
    // the length cannot go below 0. An "a" and a "b" with a line break between them become the
    // four characters a\nb.
    EncodedText = QString::fromStdString(encoded.substr(1, encoded.size() - 2));
    TextPages = List<TTextPages>(Annotation, "pages");
}
// Built from the pages and not from Text, because only the paragraphs carry a confidence to filter
// by. The result can therefore differ from Text in its spacing.
QString TTextAnnotation::GetText(double MinConfidence) const { return JoinTexts(TextPages, MinConfidence); }
void TTextAnnotation::AddStrings(QStringList &s, int Indent) const
{
    const QString in = Blanks(Indent);
    for (size_t i = 0; i < TextPages.size(); ++i) {
        s << in + OfTotal("Text page", i, TextPages.size());
        TextPages[i].AddStrings(s, Indent + 2);
    }
    // This line is written even when there are no pages. The encoded form is chosen when encoding
    // changed something, so that a text with line breaks still takes one line.
    if (Text.isEmpty())
        s << in + QStringLiteral("No text found");
    else if (EncodedText != Text)
        s << in + QStringLiteral("Encoded text: ") + EncodedText;
    else
        s << in + QStringLiteral("Text: ") + Text;
}

void TColorInfo::Init() { *this = TColorInfo(); }
void TColorInfo::SetFromJSON(const TJSON &Color)
{
    // The channels are inside "color", while the score and the pixel fraction are beside it in the
    // outer object.
    const TJSON &c = Sub(Color, "color");
    Red = Num(c, "red");
    Green = Num(c, "green");
    Blue = Num(c, "blue");
    // A missing alpha means opaque, so it reads as 1 and not as 0 like the other channels.
    Alpha = Num(c, "alpha", 1);
    Score = Num(Color, "score");
    PixelFraction = Num(Color, "pixelFraction");
}
// Channels are shown as whole numbers and the two fractions as percentages: R255 G128 B0 A1, score
// 45.0%, pixel fraction 12.5%.
QString TColorInfo::AsStr() const
{
    return QStringLiteral("R%1 G%2 B%3 A%4, score %5, pixel fraction %6")
        .arg(Whole(Red), Whole(Green), Whole(Blue), Whole(Alpha), TVisionMLText::Percent(Score),
             TVisionMLText::Percent(PixelFraction));
}

void TImagePropertiesAnnotation::Init() { *this = TImagePropertiesAnnotation(); }
void TImagePropertiesAnnotation::SetFromJSON(const TJSON &Properties)
{
    // The list is two levels down. When the outer object is missing, List gets the null from Sub
    // and returns no colors.
    DominantColors = List<TColorInfo>(Sub(Properties, "dominantColors"), "colors");
}
void TImagePropertiesAnnotation::AddStrings(QStringList &s, int Indent) const
{
    // Says so when there are none, so the section is not empty; the loop below then adds nothing.
    if (DominantColors.empty())
        s << Blanks(Indent) + QStringLiteral("No dominante colors");
    for (size_t i = 0; i < DominantColors.size(); ++i)
        s << Blanks(Indent) + OfTotal("Dominant color", i, DominantColors.size()) + QStringLiteral(": ") +
                 DominantColors[i].AsStr();
}

void TCropHint::Init() { *this = TCropHint(); }
// Both numbers are fractions and are shown through Percent; a missing one is shown as 0.0%.
void TCropHint::SetFromJSON(const TJSON &Hint)
{
    BoundingPoly.SetFromJSON(Sub(Hint, "boundingPoly"));
    Confidence = Num(Hint, "confidence");
    ImportanceFraction = Num(Hint, "importanceFraction");
}
void TCropHint::AddStrings(QStringList &s, int Indent) const
{
    s << Blanks(Indent) + QStringLiteral("Confidence %1, importance Fraction %2")
                              .arg(TVisionMLText::Percent(Confidence), TVisionMLText::Percent(ImportanceFraction));
    const QString poly = BoundingPoly.AsStr();
    if (!poly.isEmpty())
        s << Blanks(Indent + 2) + poly;
}

void TCropHintsAnnotation::Init() { *this = TCropHintsAnnotation(); }
void TCropHintsAnnotation::SetFromJSON(const TJSON &Hints) { CropHints = List<TCropHint>(Hints, "cropHints"); }
void TCropHintsAnnotation::AddStrings(QStringList &s, int Indent) const
{
    if (CropHints.empty())
        s << Blanks(Indent) + QStringLiteral("No crop hints");
    for (size_t i = 0; i < CropHints.size(); ++i) {
        // The counting line is needed because a hint has no name of its own to tell it from the
        // next.
        s << Blanks(Indent) + OfTotal("Crop hints", i, CropHints.size());
        CropHints[i].AddStrings(s, Indent + 2);
    }
}

void TWebEntity::Init() { *this = TWebEntity(); }
void TWebEntity::SetFromJSON(const TJSON &Entity)
{
    EntityId = Str(Entity, "entityId");
    Description = Str(Entity, "description");
    Score = Num(Entity, "score");
}
QString TWebEntity::AsStr() const
{
    QString text = QStringLiteral("\"%1\" (Id %2)").arg(Description, EntityId);
    // Tested against 0 and not shown when missing. The score need not stay below 1: 1.25 is
    // written as 125.0%.
    if (Score != 0)
        text += QLatin1Char(' ') + TVisionMLText::Percent(Score) + QStringLiteral(" score");
    return text;
}

void TWebImage::Init() { *this = TWebImage(); }
void TWebImage::SetFromJSON(const TJSON &Image)
{
    URL = Str(Image, "url");
    Score = Num(Image, "score");
}
QString TWebImage::AsStr() const
{
    // Tested first, so an entry without an address gives this text even when it has a score.
    if (URL.isEmpty())
        return QStringLiteral("No URL found");
    // Both values go into one arg call, which replaces the markers in a single pass. With two
    // calls in a row, an escape such as %2F in the address would be taken for a marker.
    if (Score != 0)
        return QStringLiteral("URL: %1 score %2").arg(URL, TVisionMLText::Percent(Score));
    return QStringLiteral("URL: ") + URL;
}

void TWebPage::Init() { *this = TWebPage(); }
// The same image record is used for the full and the partial matches of this page, apart from the
// lists that TWebDetection has for the whole image.
void TWebPage::SetFromJSON(const TJSON &Page)
{
    URL = Str(Page, "url");
    Score = Num(Page, "score");
    PageTitle = Str(Page, "pageTitle");
    FullMatchingImages = List<TWebImage>(Page, "fullMatchingImages");
    PartialMatchingImages = List<TWebImage>(Page, "partialMatchingImages");
}
void TWebPage::AddStrings(QStringList &s, int Indent) const
{
    // The score is written even when it is 0, in contrast to TWebImage::AsStr. One arg call takes
    // all three values, so percent signs in a title or address stay as they are.
    s << Blanks(Indent) + QStringLiteral("\"%1\" URL: %2 score %3").arg(PageTitle, URL, TVisionMLText::Percent(Score));
    AddImages(s, Indent + 2, "Full matching image", FullMatchingImages);
    AddImages(s, Indent + 2, "Partial matching image", PartialMatchingImages);
}

void TWebLabel::Init() { *this = TWebLabel(); }
void TWebLabel::SetFromJSON(const TJSON &Label)
{
    LabelText = Str(Label, "label");
    LanguageCode = Str(Label, "languageCode");
}
// Without a label the language is not mentioned; without a language only the quoted label is
// returned.
QString TWebLabel::AsStr() const
{
    if (LabelText.isEmpty())
        return QStringLiteral("No label found");
    if (LanguageCode.isEmpty())
        return Quoted(LabelText);
    return QStringLiteral("\"%1\" language %2").arg(LabelText, Language(LanguageCode));
}

void TWebDetection::Init() { *this = TWebDetection(); }
// Each list is read on its own, so a missing one is simply empty and does not affect the others.
void TWebDetection::SetFromJSON(const TJSON &Detection)
{
    WebEntities = List<TWebEntity>(Detection, "webEntities");
    FullMatchingImages = List<TWebImage>(Detection, "fullMatchingImages");
    PartialMatchingImages = List<TWebImage>(Detection, "partialMatchingImages");
    PagesWithMatchingImages = List<TWebPage>(Detection, "pagesWithMatchingImages");
    VisuallySimilarImages = List<TWebImage>(Detection, "visuallySimilarImages");
    BestGuessLabels = List<TWebLabel>(Detection, "bestGuessLabels");
}
void TWebDetection::AddStrings(QStringList &s, int Indent) const
{
    const QString in = Blanks(Indent);
    // Only the entities get a line when there are none; the other lists are passed over without a
    // word.
    if (WebEntities.empty())
        s << in + QStringLiteral("No web entities found");
    for (const TWebEntity &e : WebEntities)
        s << in + e.AsStr();
    AddImages(s, Indent, "Full matching image", FullMatchingImages);
    AddImages(s, Indent, "Partial matching image", PartialMatchingImages);
    // Pages are not numbered; each starts at the same indent as the other results, with its images
    // two blanks deeper.
    for (const TWebPage &p : PagesWithMatchingImages)
        p.AddStrings(s, Indent);
    AddImages(s, Indent, "Visually similar image", VisuallySimilarImages);
    for (size_t i = 0; i < BestGuessLabels.size(); ++i)
        s << in + OfTotal("Best guess labels", i, BestGuessLabels.size()) + QStringLiteral(": ") +
                 BestGuessLabels[i].AsStr();
}

void TSafeSearchAnnotation::Init() { *this = TSafeSearchAnnotation(); }
// A missing rating reads as the value 0, so an absent object cannot be told from one without
// ratings.
void TSafeSearchAnnotation::SetFromJSON(const TJSON &SafeSearch)
{
    AdultContent = Likelihood(SafeSearch, "adult");
    Spoof = Likelihood(SafeSearch, "spoof");
    MedicalImage = Likelihood(SafeSearch, "medical");
    ViolentContent = Likelihood(SafeSearch, "violence");
    RacyContent = Likelihood(SafeSearch, "racy");
}
// Writes the same five lines in every case; a rating that was not given is shown as "unknown
// likelihood".
void TSafeSearchAnnotation::AddStrings(QStringList &s, int Indent) const
{
    const QString in = Blanks(Indent);
    s << in + QStringLiteral("Likelihood for adult content: ") + TVisionMLText::LikelihoodAsStr(AdultContent);
    s << in + QStringLiteral("Likelihood for spoofed (fake) content: ") + TVisionMLText::LikelihoodAsStr(Spoof);
    s << in + QStringLiteral("Likelihood for medical image: ") + TVisionMLText::LikelihoodAsStr(MedicalImage);
    s << in + QStringLiteral("Likelihood for violent content: ") + TVisionMLText::LikelihoodAsStr(ViolentContent);
    s << in + QStringLiteral("Likelihood for racy content: ") + TVisionMLText::LikelihoodAsStr(RacyContent);
}

void TKeyValue::Init() { *this = TKeyValue(); }
void TKeyValue::SetFromJSON(const TJSON &KeyValue)
{
    Key = Str(KeyValue, "key");
    Value = Str(KeyValue, "value");
}
// Only the key is quoted: "color"= red.
QString TKeyValue::AsStr() const { return Quoted(Key) + QStringLiteral("= ") + Value; }

void TProduct::Init() { *this = TProduct(); }
// Name and DisplayName come from different keys; AddStrings uses the display name for the heading
// and lists the other below it.
void TProduct::SetFromJSON(const TJSON &Product)
{
    Name = Str(Product, "name");
    DisplayName = Str(Product, "displayName");
    Description = Str(Product, "description");
    ProductCategory = Str(Product, "productCategory");
    ProductLabels = List<TKeyValue>(Product, "productLabels");
}
void TProduct::AddStrings(QStringList &s, int Indent) const
{
    // Two blanks deeper than the heading, so the details stand under the product they belong to.
    const QString in = Blanks(Indent + 2);
    s << Blanks(Indent) + QStringLiteral("Product ") + Quoted(DisplayName);
    // These lines are written even when the value is empty, unlike the labels, which appear only
    // if there are any.
    s << in + QStringLiteral("Name: ") + Name;
    s << in + QStringLiteral("Description: ") + Description;
    s << in + QStringLiteral("Product category: ") + ProductCategory;
    for (size_t i = 0; i < ProductLabels.size(); ++i)
        s << in + OfTotal("Label", i, ProductLabels.size()) + QStringLiteral(": ") + ProductLabels[i].AsStr();
}

void TProductResult::Init() { *this = TProductResult(); }
void TProductResult::SetFromJSON(const TJSON &Result)
{
    // Without a "product" the nested record is emptied, and the score and image of the result are
    // still kept.
    Product.SetFromJSON(Sub(Result, "product"));
    Score = Num(Result, "score");
    Image = Str(Result, "image");
}
void TProductResult::AddStrings(QStringList &s, int Indent) const
{
    Product.AddStrings(s, Indent);
    // Uses the indent that TProduct gives its own details, so the image and score line up with
    // them under the same heading.
    s << Blanks(Indent + 2) + QStringLiteral("image ") + Image;
    s << Blanks(Indent + 2) + QStringLiteral("score ") + TVisionMLText::Percent(Score);
}

void TObjectAnnotation::Init() { *this = TObjectAnnotation(); }
void TObjectAnnotation::SetFromJSON(const TJSON &Object)
{
    Id = Str(Object, "mid");
    LanguageCode = Str(Object, "languageCode");
    Name = Str(Object, "name");
    Score = Num(Object, "score");
}
// The same line as for a localized object, but without a polygon: in a grouped result that belongs
// to the group.
QString TObjectAnnotation::AsStr() const { return ObjectLine(Name, LanguageCode, Score, Id); }

void TGroupedProductResult::Init() { *this = TGroupedProductResult(); }
// One polygon applies to the whole group, with the products and the objects found there in two
// separate lists.
void TGroupedProductResult::SetFromJSON(const TJSON &Group)
{
    BoundingPoly.SetFromJSON(Sub(Group, "boundingPoly"));
    ProductResults = List<TProductResult>(Group, "results");
    ObjectAnnotations = List<TObjectAnnotation>(Group, "objectAnnotations");
}
void TGroupedProductResult::AddStrings(QStringList &s, int Indent) const
{
    // The polygon comes first at the group's own indent and is skipped when it has no points.
    const QString poly = BoundingPoly.AsStr();
    if (!poly.isEmpty())
        s << Blanks(Indent) + poly;
    for (size_t i = 0; i < ProductResults.size(); ++i) {
        s << Blanks(Indent) + OfTotal("Product", i, ProductResults.size());
        ProductResults[i].AddStrings(s, Indent + 2);
    }
    for (size_t i = 0; i < ObjectAnnotations.size(); ++i)
        s << Blanks(Indent) + OfTotal("Object annotation", i, ObjectAnnotations.size()) + QStringLiteral(": ") +
                 ObjectAnnotations[i].AsStr();
}

void TProductSearchAnnotation::Init() { *this = TProductSearchAnnotation(); }
void TProductSearchAnnotation::SetFromJSON(const TJSON &Search)
{
    // The time may be missing or unreadable, so whoever uses IndexTime has to test isValid first,
    // as AddStrings does.
    IndexTime = TFirebaseHelpers::DecodeRFC3339DateTime(Str(Search, "indexTime"));
    ProductResults = List<TProductResult>(Search, "results");
    // The JSON key has its words in another order than the member: "productGroupedResults".
    GroupedProductResults = List<TGroupedProductResult>(Search, "productGroupedResults");
}
void TProductSearchAnnotation::AddStrings(QStringList &s, int Indent) const
{
    const QString in = Blanks(Indent);
    // Both lists must be empty for this; an answer with grouped results alone is still written.
    // The early return also leaves out the index time.
    if (ProductResults.empty() && GroupedProductResults.empty()) {
        s << in + QStringLiteral("No products found");
        return;
    }
    // An invalid time leaves the line with its label only and is not passed to the formatter.
    s << in + QStringLiteral("Index time stamp ") +
             (IndexTime.isValid() ? TFirebaseHelpers::CodeRFC3339DateTime(IndexTime) : QString());
    for (size_t i = 0; i < ProductResults.size(); ++i) {
        s << in + OfTotal("Product", i, ProductResults.size());
        ProductResults[i].AddStrings(s, Indent + 2);
    }
    // Groups are counted separately from the single products and start again at 1.
    for (size_t i = 0; i < GroupedProductResults.size(); ++i) {
        s << in + OfTotal("Grouped product", i, GroupedProductResults.size());
        GroupedProductResults[i].AddStrings(s, Indent + 2);
    }
}

void TImageAnnotationContext::Init() { *this = TImageAnnotationContext(); }
void TImageAnnotationContext::SetFromJSON(const TJSON &Context)
{
    URI = Str(Context, "uri");
    // A missing page number reads as 0.
    PageNumber = Int(Context, "pageNumber");
}
QString TImageAnnotationContext::AsStr() const
{
    return QStringLiteral("URI: %1, Page number: %2").arg(URI).arg(PageNumber);
}
