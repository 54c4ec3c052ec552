// The assertions build hands its module factory to Node.js, as the page's build hands its own to
// the page: the minimal runtime exports nothing of itself.
module.exports = createSommaFrazioni;
