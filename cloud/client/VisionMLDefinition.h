#pragma once
// The records of an image-annotation answer (the file annotation of the Cloud Vision REST
// interface, version 1), one per kind of result, each read from its JSON object and rendered as
// text. Every record has Init (all fields empty, zero or unknown) and SetFromJSON (reads the keys
// of the service; a missing key gives the empty value, a colour's "alpha" gives 1); it renders
// either as one line (AsStr) or as lines appended to a list, each beginning with Indent blanks,
// nested items with Indent + 2 (AddStrings). Percentages are the value times 100 with one
// decimal; angles, colour components and alpha are rounded to whole numbers.
#include "cloud/client/FirebaseHelpers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

enum TLikelihood { lhUnknown, lhVeryUnlikely, lhUnlikely, lhPossible, lhLikely, lhVeryLikely };
enum TBlockType { btUnkown, btText, btTable, btPicture, btRuler, btBarcode };
enum TDetectedBreakType { dbtUnknown, dbtSpace, dbtSureSpace, dbtEOLSureSpace, dtbHyphen, dbtLineBreak };
enum TFaceLandmarkType {
    flmUnkown,
    flmLeftEye,
    flmRightEye,
    flmLeftOfLeftEyeBrow,
    flmRightOfLeftEyeBrow,
    flmLeftOfRightEyeBrow,
    flmRightOfRightEyeBrow,
    flmMidpointBetweenEyes,
    flmNoseTip,
    flmUpperLip,
    flmLowerLip,
    flmMouthLeft,
    flmMouthRight,
    flmMouthCenter,
    flmNoseBottomRight,
    flmNoseBottomLeft,
    flmNoseBottomCenter,
    flmLeftEyeTopBoundary,
    flmLeftEyeRightCorner,
    flmLeftEyeBottomBoundary,
    flmLeftEyeLeftCorner,
    flmRightEyeTopBoundary,
    flmRightEyeRightCorner,
    flmRightEyeBottomBoundary,
    flmRightEyeLeftCorner,
    flmLeftEyebrowUpperMidpoint,
    flmRightEyebrowUpperMidpoint,
    flmLeftEarTragion,
    flmRightEarTragion,
    flmLeftEyePupil,
    flmRightEyePupil,
    flmForeheadGlabella,
    flmChinGnathion,
    flmChinLeftGonion,
    flmChinRightGonion,
    flmLeftCheekCenter,
    flmRightCheekCenter
};

// The enumerations from and to their texts. A text that is not listed gives the first value.
class TVisionMLText {
public:
    static TLikelihood LikelihoodFromStr(const QString &Text);
    // "unknown likelihood", "very unlikely", "unlikely", "possible", "likely", "very likely".
    static QString LikelihoodAsStr(TLikelihood Value);
    static TBlockType BlockTypeFromStr(const QString &Text);
    // "Unknown", "Text", "Table", "Picture", "Ruler", "Barcode".
    static QString BlockTypeAsStr(TBlockType Value);
    // Compared without regard to case.
    static TDetectedBreakType DetectedBreakTypeFromStr(const QString &Text);
    // "Break: regular space", ...; with IsPrefix "Prepends break: ..."; empty for dbtUnknown.
    static QString DetectedBreakAsStr(TDetectedBreakType Value, bool IsPrefix);
    // The service's names, such as "LEFT_OF_LEFT_EYEBROW"; "UNKNOWN_LANDMARK" for flmUnkown.
    static TFaceLandmarkType FaceLandmarkTypeFromStr(const QString &Text);
    static QString FaceLandmarkTypeAsStr(TFaceLandmarkType Value);
    // The value times 100 with one decimal and "%" ("95.3%").
    static QString Percent(double Value);
};

struct TErrorStatus {
    bool ErrorFound = false;
    int ErrorCode = 0;
    QString ErrorMessage;
    QStringList Details; // each element's JSON text
    void Init();
    // From the page object's "error" object (its absence leaves ErrorFound false).
    void SetFromJSON(const TJSON &Error);
    QString AsStr() const;
};

struct TVertex {
    int x = 0;
    int y = 0;
    void Init();
    void SetFromJSON(const TJSON &Vertex);
    QString AsStr() const;
};

struct TNormalizedVertex {
    double x = 0;
    double y = 0;
    void Init();
    void SetFromJSON(const TJSON &Vertex);
    QString AsStr() const;
};

struct TBoundingPoly {
    std::vector<TVertex> Vertices;
    std::vector<TNormalizedVertex> NormalizedVertices;
    void Init();
    void SetFromJSON(const TJSON &Poly);
    // "Vertices: [x: 1, y: 2] ..." and "Normalized Vertices: [x: 0.1, y: 0.2] ..."; empty without points.
    QString AsStr() const;
};

struct TLocationInfo {
    double Latitude = 0;
    double Longitude = 0;
    void Init();
    void SetFromJSON(const TJSON &Location);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TProperty {
    QString Name;
    QString Value;
    quint64 uInt64Value = 0;
    void Init();
    void SetFromJSON(const TJSON &Property);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TEntityAnnotation {
    QString Id;
    QString Locale;
    QString Description;
    double Score = 0;
    double Topicality = 0;
    double Confidence = 0;
    TBoundingPoly BoundingBox;
    std::vector<TLocationInfo> Locations;
    std::vector<TProperty> Properties;
    void Init();
    void SetFromJSON(const TJSON &Entity);
    void AddStrings(QStringList &s, int Indent) const;
};
using TAnnotationList = std::vector<TEntityAnnotation>;

struct TFacePosition {
    double x = 0;
    double y = 0;
    double z = 0;
    void Init();
    void SetFromJSON(const TJSON &Position);
    QString AsStr() const;
};

struct TFaceLandmark {
    TFaceLandmarkType FaceLandmarkType = flmUnkown;
    TFacePosition Position;
    void Init();
    void SetFromJSON(const TJSON &Landmark);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TFaceAnnotation {
    TBoundingPoly BoundingPoly;
    TBoundingPoly FaceDetectionBP;
    std::vector<TFaceLandmark> FaceLandmarks;
    double RollAngle = 0;
    double PanAngle = 0;
    double TiltAngle = 0;
    double DetectionConfidence = 0;
    double LandmarkingConfidence = 0;
    TLikelihood JoyLikelihood = lhUnknown;
    TLikelihood SorrowLikelihood = lhUnknown;
    TLikelihood AngerLikelihood = lhUnknown;
    TLikelihood SurpriseLikelihood = lhUnknown;
    TLikelihood UnderExposedLikelihood = lhUnknown;
    TLikelihood BlurredLikelihood = lhUnknown;
    TLikelihood HeadwearLikelihood = lhUnknown;
    void Init();
    void SetFromJSON(const TJSON &Face);
    void AddStrings(QStringList &s, int Indent) const;
};
using TFaceAnnotationList = std::vector<TFaceAnnotation>;

struct TLocalizedObjectAnnotation {
    QString Id;
    QString LanguageCode;
    QString Name;
    double Score = 0;
    TBoundingPoly BoundingPoly;
    void Init();
    void SetFromJSON(const TJSON &Object);
    void AddStrings(QStringList &s, int Indent) const;
};
using TLocalizedObjectList = std::vector<TLocalizedObjectAnnotation>;

struct TDetectedLanguage {
    QString LanguageCode;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const TJSON &Language);
    QString AsStr() const;
};

struct TTextProperty {
    std::vector<TDetectedLanguage> DetectedLanguages;
    TDetectedBreakType DetectedBreakType = dbtUnknown;
    bool DetectedBreakIsPrefix = false;
    void Init();
    void SetFromJSON(const TJSON &Property);
    // The languages and the break, joined by ", "; empty when there is neither.
    QString AsStr() const;
};

struct TSymbols {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    QString Text;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const TJSON &Symbol);
    QString AsStr() const;
};

struct TWord {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    std::vector<TSymbols> Symbols;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const TJSON &Word);
    // The word's text: its symbols' texts joined.
    QString GetText() const;
    QString AsStr() const;
    void AddStrings(QStringList &s, int Indent) const;
};

struct TParagraph {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    std::vector<TWord> Words;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const TJSON &Paragraph);
    // The words joined by blanks when the confidence is 0 or greater than MinConfidence, else empty.
    QString GetText(double MinConfidence = 0) const;
    void AddStrings(QStringList &s, int Indent) const;
};

struct TBlock {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    std::vector<TParagraph> Paragraphs;
    TBlockType BlockType = btUnkown;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const TJSON &Block);
    QString GetText(double MinConfidence = 0) const;
    void AddStrings(QStringList &s, int Indent) const;
};

struct TTextPages {
    TTextProperty TextProperty;
    int Width = 0;
    int Height = 0;
    std::vector<TBlock> Blocks;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const TJSON &Page);
    QString GetText(double MinConfidence = 0) const;
    void AddStrings(QStringList &s, int Indent) const;
};

struct TTextAnnotation {
    QString Text;
    QString EncodedText;
    std::vector<TTextPages> TextPages;
    void Init();
    void SetFromJSON(const TJSON &Annotation);
    QString GetText(double MinConfidence = 0) const;
    void AddStrings(QStringList &s, int Indent) const;
};

struct TColorInfo {
    double Red = 0;
    double Green = 0;
    double Blue = 0;
    double Alpha = 1;
    double Score = 0;
    double PixelFraction = 0;
    void Init();
    void SetFromJSON(const TJSON &Color);
    QString AsStr() const;
};

struct TImagePropertiesAnnotation {
    std::vector<TColorInfo> DominantColors;
    void Init();
    void SetFromJSON(const TJSON &Properties);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TCropHint {
    TBoundingPoly BoundingPoly;
    double Confidence = 0;
    double ImportanceFraction = 0;
    void Init();
    void SetFromJSON(const TJSON &Hint);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TCropHintsAnnotation {
    std::vector<TCropHint> CropHints;
    void Init();
    void SetFromJSON(const TJSON &Hints);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TWebEntity {
    QString EntityId;
    QString Description;
    double Score = 0;
    void Init();
    void SetFromJSON(const TJSON &Entity);
    QString AsStr() const;
};

struct TWebImage {
    QString URL;
    double Score = 0;
    void Init();
    void SetFromJSON(const TJSON &Image);
    QString AsStr() const;
};

struct TWebPage {
    QString URL;
    double Score = 0;
    QString PageTitle;
    std::vector<TWebImage> FullMatchingImages;
    std::vector<TWebImage> PartialMatchingImages;
    void Init();
    void SetFromJSON(const TJSON &Page);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TWebLabel {
    QString LabelText;
    QString LanguageCode;
    void Init();
    void SetFromJSON(const TJSON &Label);
    QString AsStr() const;
};

struct TWebDetection {
    std::vector<TWebEntity> WebEntities;
    std::vector<TWebImage> FullMatchingImages;
    std::vector<TWebImage> PartialMatchingImages;
    std::vector<TWebPage> PagesWithMatchingImages;
    std::vector<TWebImage> VisuallySimilarImages;
    std::vector<TWebLabel> BestGuessLabels;
    void Init();
    void SetFromJSON(const TJSON &Detection);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TSafeSearchAnnotation {
    TLikelihood AdultContent = lhUnknown;
    TLikelihood Spoof = lhUnknown;
    TLikelihood MedicalImage = lhUnknown;
    TLikelihood ViolentContent = lhUnknown;
    TLikelihood RacyContent = lhUnknown;
    void Init();
    void SetFromJSON(const TJSON &SafeSearch);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TKeyValue {
    QString Key;
    QString Value;
    void Init();
    void SetFromJSON(const TJSON &KeyValue);
    QString AsStr() const;
};

struct TProduct {
    QString Name;
    QString DisplayName;
    QString Description;
    QString ProductCategory;
    std::vector<TKeyValue> ProductLabels;
    void Init();
    void SetFromJSON(const TJSON &Product);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TProductResult {
    TProduct Product;
    double Score = 0;
    QString Image;
    void Init();
    void SetFromJSON(const TJSON &Result);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TObjectAnnotation {
    QString Id;
    QString LanguageCode;
    QString Name;
    double Score = 0;
    void Init();
    void SetFromJSON(const TJSON &Object);
    QString AsStr() const;
};

struct TGroupedProductResult {
    TBoundingPoly BoundingPoly;
    std::vector<TProductResult> ProductResults;
    std::vector<TObjectAnnotation> ObjectAnnotations;
    void Init();
    void SetFromJSON(const TJSON &Group);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TProductSearchAnnotation {
    QDateTime IndexTime; // UTC; invalid when not given
    std::vector<TProductResult> ProductResults;
    std::vector<TGroupedProductResult> GroupedProductResults;
    void Init();
    void SetFromJSON(const TJSON &Search);
    void AddStrings(QStringList &s, int Indent) const;
};

struct TImageAnnotationContext {
    QString URI;
    int PageNumber = 0;
    void Init();
    void SetFromJSON(const TJSON &Context);
    QString AsStr() const;
};
