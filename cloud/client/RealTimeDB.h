#pragma once
// The client of a realtime database: one JSON tree whose nodes are addressed by paths (every
// address ends in ".json"), read and written over REST, with values the server fills in itself
// (server variables) and subscriptions to the changes below a path. The token travels in the
// query ("?auth=").
//
// Threads: the asynchronous operations complete on the main thread; the blocking ones run in the
// calling thread. A subscription runs on a listener thread of its own (RTDBListenerThread.h).
#include "cloud/client/FirestoreInterfaces.h"
#include "cloud/client/Interfaces.h"

#include <memory>
#include <optional>

class TRTDBListenerThread;

// The handle of one subscription; releasing the last reference stops it.
class IFirebaseEvent {
public:
    virtual ~IFirebaseEvent() = default;
    virtual void StopListening(int MaxTimeOutInMS = 500) = 0;
    // The node name is not used: the handle stops its one subscription.
    virtual void StopListening(const QString &NodeName, int MaxTimeOutInMS = 500) = 0;
    virtual TRequestResourceParam GetResourceParams() const = 0;
    virtual QDateTime GetLastReceivedMsg() const = 0;
    virtual bool IsStopped() const = 0;
};
using IFirebaseEventPtr = std::shared_ptr<IFirebaseEvent>;

class IRealTimeDB {
public:
    virtual ~IRealTimeDB() = default;
    // The first label of the database's host ("proj-default-rtdb" of
    // "https://proj-default-rtdb.firebaseio.com").
    virtual QString GetDatabaseID() const = 0;

    // Value operations. The asynchronous ones report the node's value (none for a missing node)
    // to the value callback with the path; every failure goes to OnRequestError. The blocking
    // ones return the value (JSON null for a missing node) and raise EFirebaseResponse for a
    // refusal; transport errors raise too.
    virtual void Get(const TRequestResourceParam &ResourceParams, TOnRTDBValue OnGetValue,
                     TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) = 0;
    virtual TJSON GetSynchronous(const TRequestResourceParam &ResourceParams, const TQueryParams &QueryParams = {}) = 0;
    virtual void Put(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                     TOnRTDBValue OnPutValue, TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) = 0;
    virtual TJSON PutSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                                 const TQueryParams &QueryParams = {}) = 0;
    virtual void Post(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                      TOnRTDBValue OnPostValue, TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) = 0;
    virtual TJSON PostSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                                  const TQueryParams &QueryParams = {}) = 0;
    virtual void Patch(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                       TOnRTDBValue OnPatchValue, TOnRequestError OnRequestError,
                       const TQueryParams &QueryParams = {}) = 0;
    virtual TJSON PatchSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                                   const TQueryParams &QueryParams = {}) = 0;
    // OnDelete gets true for a deleted node, false for a missing one.
    virtual void Delete(const TRequestResourceParam &ResourceParams, TOnRTDBDelete OnDelete,
                        TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) = 0;
    // True for a deleted node, false for a missing one; EFirebaseResponse for a refusal.
    virtual bool DeleteSynchronous(const TRequestResourceParam &ResourceParams,
                                   const TQueryParams &QueryParams = {}) = 0;

    // Subscribes to the changes below the path; the handle stops it.
    virtual IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam &ResourceParams,
                                                   TOnReceiveEvent ListenEvent, TOnStopListenEvent OnStopListening,
                                                   TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                                                   TOnConnectionStateChange OnConnectionStateChange,
                                                   bool DoNotSynchronizeEvents = false) = 0;
    virtual IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam &ResourceParams,
                                                   TOnReceiveEvent ListenEvent, TNotifyEvent OnStopListening,
                                                   TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                                                   TOnConnectionStateChange OnConnectionStateChange,
                                                   bool DoNotSynchronizeEvents = false) = 0;

    // Stores the value the server computes for ServerVarName ({".sv": ServerVarName}, e.g.
    // "timestamp") at the path and reports it.
    virtual void GetServerVariables(const QString &ServerVarName, const TRequestResourceParam &ResourceParams,
                                    TOnRTDBServerVariable OnServerVariable, TOnRequestError OnError) = 0;
    // The stored value; nothing for a refusal.
    virtual std::optional<TJSON> GetServerVariablesSynchronous(const QString &ServerVarName,
                                                               const TRequestResourceParam &ResourceParams) = 0;
};
using IRealTimeDBPtr = std::shared_ptr<IRealTimeDB>;

class TRealTimeDB : public IRealTimeDB {
public:
    // The project's default database address.
    static std::shared_ptr<TRealTimeDB> Create(const QString &ProjectID, IFirebaseAuthenticationPtr Auth);
    // FirebaseURL: an address with "https://" (put in front when it has no scheme), or with
    // "http://" for a loopback host only; anything else raises EFirebaseConfiguration.
    static std::shared_ptr<TRealTimeDB> CreateByURL(const QString &FirebaseURL, IFirebaseAuthenticationPtr Auth);

    QString GetDatabaseID() const override;
    void Get(const TRequestResourceParam &ResourceParams, TOnRTDBValue OnGetValue, TOnRequestError OnRequestError,
             const TQueryParams &QueryParams = {}) override;
    TJSON GetSynchronous(const TRequestResourceParam &ResourceParams, const TQueryParams &QueryParams = {}) override;
    void Put(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data, TOnRTDBValue OnPutValue,
             TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) override;
    TJSON PutSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                         const TQueryParams &QueryParams = {}) override;
    void Post(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data, TOnRTDBValue OnPostValue,
              TOnRequestError OnRequestError, const TQueryParams &QueryParams = {}) override;
    TJSON PostSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                          const TQueryParams &QueryParams = {}) override;
    void Patch(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
               TOnRTDBValue OnPatchValue, TOnRequestError OnRequestError,
               const TQueryParams &QueryParams = {}) override;
    TJSON PatchSynchronous(const TRequestResourceParam &ResourceParams, const std::optional<TJSON> &Data,
                           const TQueryParams &QueryParams = {}) override;
    void Delete(const TRequestResourceParam &ResourceParams, TOnRTDBDelete OnDelete, TOnRequestError OnRequestError,
                const TQueryParams &QueryParams = {}) override;
    bool DeleteSynchronous(const TRequestResourceParam &ResourceParams, const TQueryParams &QueryParams = {}) override;
    IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam &ResourceParams, TOnReceiveEvent ListenEvent,
                                           TOnStopListenEvent OnStopListening, TOnRequestError OnError,
                                           TOnAuthRevokedEvent OnAuthRevoked,
                                           TOnConnectionStateChange OnConnectionStateChange,
                                           bool DoNotSynchronizeEvents = false) override;
    IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam &ResourceParams, TOnReceiveEvent ListenEvent,
                                           TNotifyEvent OnStopListening, TOnRequestError OnError,
                                           TOnAuthRevokedEvent OnAuthRevoked,
                                           TOnConnectionStateChange OnConnectionStateChange,
                                           bool DoNotSynchronizeEvents = false) override;
    void GetServerVariables(const QString &ServerVarName, const TRequestResourceParam &ResourceParams,
                            TOnRTDBServerVariable OnServerVariable, TOnRequestError OnError) override;
    std::optional<TJSON> GetServerVariablesSynchronous(const QString &ServerVarName,
                                                       const TRequestResourceParam &ResourceParams) override;

    QString BaseURL() const { return fBaseURL; }
    // The address segments of a node: ".json" appended to the last one; "/.json" for the root.
    static TRequestResourceParam JsonPath(const TRequestResourceParam &ResourceParams);
    // The checked form of a database address (see CreateByURL).
    static QString CheckedDatabaseURL(const QString &FirebaseURL);

    TRealTimeDB(const QString &BaseURL, IFirebaseAuthenticationPtr Auth);

private:
    void SendValue(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                   const std::optional<TJSON> &Data, TOnRTDBValue OnValue, TOnRequestError OnRequestError,
                   const TQueryParams &QueryParams);
    TJSON SendValueSynchronous(const TRequestResourceParam &ResourceParams, TRESTRequestMethod Method,
                               const std::optional<TJSON> &Data, const TQueryParams &QueryParams);

    const QString fBaseURL;
    const IFirebaseAuthenticationPtr fAuth;
};

// Holds one listener thread and stops it when released.
class TFirebaseEvent : public IFirebaseEvent {
public:
    explicit TFirebaseEvent(std::unique_ptr<TRTDBListenerThread> Listener);
    ~TFirebaseEvent() override;

    void StopListening(int MaxTimeOutInMS = 500) override;
    void StopListening(const QString &NodeName, int MaxTimeOutInMS = 500) override;
    TRequestResourceParam GetResourceParams() const override;
    QDateTime GetLastReceivedMsg() const override;
    bool IsStopped() const override;

    TRTDBListenerThread *Listener() const { return fListener.get(); }

private:
    const TRTDBListenerThread &Require() const;

    std::unique_ptr<TRTDBListenerThread> fListener;
};
