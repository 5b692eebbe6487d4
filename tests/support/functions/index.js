// Callable functions for the tests of the cloud functions client. Each answers one kind of
// result the client must read: an object, an array, a number, nothing, and a refusal.
const { onCall, HttpsError } = require("firebase-functions/v2/https");

// The data as it arrived and the caller's user id (null when signed out).
exports.echo = onCall((request) => ({
  got: request.data,
  uid: request.auth ? request.auth.uid : null,
}));

exports.list = onCall(() => [1, 2]);

exports.five = onCall(() => 5);

exports.nothing = onCall(() => undefined);

exports.refuse = onCall(() => {
  throw new HttpsError("invalid-argument", "X");
});
