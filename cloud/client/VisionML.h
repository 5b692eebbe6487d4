#pragma once
// The client of the image annotation service (the file annotation of the Cloud Vision REST
// interface, version 1): a file (PDF, TIFF or GIF pages, or one image) goes as Base64 content or
// as a reference to a cloud storage object, with the wanted analyses ("features"); the answer is
// read into the records of VisionMLDefinition.h per page. The request carries the API key in the
// query ("key") and no sign-in token.
//
// Threads: the blocking forms run in the calling thread; the asynchronous ones call back on the
// main thread.
#include "cloud/client/Interfaces.h"
#include "cloud/client/VisionMLDefinition.h"

#include <set>

enum TVisionMLFeature {
    vmlUnspecific,
    vmlFaceDetection,
    vmlLandmarkDetection,
    vmlLogoDetection,
    vmlLabelDetection,
    vmlTextDetection,
    vmlDocTextDetection,
    vmlSafeSearchDetection,
    vmlImageProperties,
    vmlCropHints,
    vmlWebDetection,
    vmlProductSearch,
    vmlObjectLocalization
};
// Enumerated in ascending order, the order the features are sent in.
using TVisionMLFeatures = std::set<TVisionMLFeature>;

// vmUnset sends no model; vmStable "builtin/stable", vmLatest "builtin/latest".
enum TVisionModel { vmUnset, vmStable, vmLatest };

// One answer: the whole JSON and one object per page of the file. Page numbers count from 0; a
// page outside the answer, or a result the page does not have, gives the empty list or the Init
// state of the record. The accessors without a page number read the first page.
class IVisionMLResponse {
public:
    virtual ~IVisionMLResponse() = default;
    virtual QString GetFormatedJSON() const = 0;
    virtual int GetNoPages() const = 0;
    virtual QString GetPageAsFormatedJSON(int PageNo = 0) const = 0;
    // A per-page error of the service (not raised).
    virtual TErrorStatus GetError(int PageNo = 0) const = 0;
    virtual TAnnotationList LabelAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList LandmarkAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList LogoAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList TextAnnotations(int PageNo = 0) const = 0;
    virtual TTextAnnotation FullTextAnnotations(int PageNo = 0) const = 0;
    virtual TImagePropertiesAnnotation ImagePropAnnotation() const = 0;
    virtual TCropHintsAnnotation CropHintsAnnotation() const = 0;
    virtual TWebDetection WebDetection() const = 0;
    virtual TSafeSearchAnnotation SafeSearchAnnotation() const = 0;
    virtual TFaceAnnotationList FaceAnnotation() const = 0;
    virtual TLocalizedObjectList LocalizedObjectAnnotation() const = 0;
    virtual TProductSearchAnnotation ProductSearchAnnotation() const = 0;
    virtual TImageAnnotationContext ImageAnnotationContext() const = 0;
};

class IVisionML {
public:
    virtual ~IVisionML() = default;
    // The blocking forms raise EFirebaseResponse for a refused request or a transport error and
    // EVisionML for an answer of another shape; the asynchronous forms report those to
    // OnAnnotateError (or the debug log without one).
    virtual IVisionMLResponsePtr AnnotateFileSynchronous(const QString &FileAsBase64, const QString &ContentType,
                                                         const TVisionMLFeatures &Features,
                                                         int MaxResultsPerFeature,
                                                         TVisionModel Model) = 0;
    virtual void AnnotateFile(const QString &FileAsBase64, const QString &ContentType,
                              const TVisionMLFeatures &Features, TOnAnnotate OnAnnotate,
                              TOnRequestError OnAnnotateError, const QString &RequestID,
                              int MaxResultsPerFeature, TVisionModel Model) = 0;
    virtual IVisionMLResponsePtr AnnotateStorageSynchronous(const QString &RefStorageCloudURI,
                                                            const QString &ContentType,
                                                            const TVisionMLFeatures &Features,
                                                            int MaxResultsPerFeature,
                                                            TVisionModel Model) = 0;
    virtual void AnnotateStorage(const QString &RefStorageCloudURI, const QString &ContentType,
                                 const TVisionMLFeatures &Features, TOnAnnotate OnAnnotate,
                                 TOnRequestError OnAnnotateError, int MaxResultsPerFeature,
                                 TVisionModel Model) = 0;
};
using IVisionMLPtr = std::shared_ptr<IVisionML>;

class TVisionMLResponse : public IVisionMLResponse {
public:
    // Reads an answer; raises EFirebaseResponse for an error answer or a body that is no JSON
    // object, EVisionML when the outer "responses" does not hold exactly one element ("ML Vision
    // does not return one object as expected, but %d") or that element holds no pages.
    explicit TVisionMLResponse(const IFirebaseResponse &Response);
    // The pages point into the answer: not copied.
    TVisionMLResponse(const TVisionMLResponse &) = delete;
    TVisionMLResponse &operator=(const TVisionMLResponse &) = delete;

    QString GetFormatedJSON() const override;
    int GetNoPages() const override;
    QString GetPageAsFormatedJSON(int PageNo = 0) const override;
    TErrorStatus GetError(int PageNo = 0) const override;
    TAnnotationList LabelAnnotations(int PageNo = 0) const override;
    TAnnotationList LandmarkAnnotations(int PageNo = 0) const override;
    TAnnotationList LogoAnnotations(int PageNo = 0) const override;
    TAnnotationList TextAnnotations(int PageNo = 0) const override;
    TTextAnnotation FullTextAnnotations(int PageNo = 0) const override;
    TImagePropertiesAnnotation ImagePropAnnotation() const override;
    TCropHintsAnnotation CropHintsAnnotation() const override;
    TWebDetection WebDetection() const override;
    TSafeSearchAnnotation SafeSearchAnnotation() const override;
    TFaceAnnotationList FaceAnnotation() const override;
    TLocalizedObjectList LocalizedObjectAnnotation() const override;
    TProductSearchAnnotation ProductSearchAnnotation() const override;
    TImageAnnotationContext ImageAnnotationContext() const override;

private:
    void TakePages();
    // The page's member of that name; null when the page or the member is missing.
    const TJSON *PageMember(int PageNo, const char *Key) const;
    TAnnotationList Annotations(int PageNo, const char *Key) const;

    TJSON fResp;
    // The page objects inside fResp, which is not changed once read.
    std::vector<const TJSON *> fPages;
};

class TVisionML : public IVisionML {
public:
    TVisionML(const QString &ProjectID, const QString &ApiKey, IFirebaseAuthenticationPtr Auth,
              const QString &ServerRegion);

    IVisionMLResponsePtr AnnotateFileSynchronous(const QString &FileAsBase64, const QString &ContentType,
                                                 const TVisionMLFeatures &Features, int MaxResultsPerFeature,
                                                 TVisionModel Model) override;
    void AnnotateFile(const QString &FileAsBase64, const QString &ContentType, const TVisionMLFeatures &Features,
                      TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError, const QString &RequestID,
                      int MaxResultsPerFeature, TVisionModel Model) override;
    IVisionMLResponsePtr AnnotateStorageSynchronous(const QString &RefStorageCloudURI, const QString &ContentType,
                                                    const TVisionMLFeatures &Features, int MaxResultsPerFeature,
                                                    TVisionModel Model) override;
    void AnnotateStorage(const QString &RefStorageCloudURI, const QString &ContentType,
                         const TVisionMLFeatures &Features, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError,
                         int MaxResultsPerFeature, TVisionModel Model) override;

    QString ProjectID() const { return fProjectID; }
    QString ServerRegion() const { return fServerRegion; }

    // The name the service knows a feature by; raises EVisionML "Unknown feature <n>".
    static QString FeatureName(TVisionMLFeature Feature);
    // The request body: {"requests": [{"inputConfig": InputConfig, "features": [...]}]}.
    static TJSON RequestBody(const TJSON &InputConfig, const TVisionMLFeatures &Features, int MaxResultsPerFeature,
                             TVisionModel Model);

private:
    IVisionMLResponsePtr SendSynchronous(const TJSON &Body);
    void Send(const TJSON &Body, const QString &RequestID, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError);
    TQueryParams KeyParam() const;

    const QString fProjectID;
    const QString fApiKey; // a secret: never logged
    const QString fServerRegion;
    const IFirebaseAuthenticationPtr fAuth; // kept as given; the service takes the key, not a token
};
