// The program's standard streams, joined to the page's terminal: what it writes goes to the
// page at once (the C library's own output waits for a line end), and a read suspends the
// program (Asyncify) until the page's line discipline hands it input, or end of input.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var start = HEAPU32[(iov + i * 8) >> 2];
      var length = HEAPU32[(iov + i * 8 + 4) >> 2];
      if (length > 0) {
        Module['writeOutput'](fd, HEAPU8.slice(start, start + length));
      }
      written += length;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },

  fd_read__deps: ['$Asyncify'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    var capacity = 0;
    for (var i = 0; i < iovcnt; i++) {
      capacity += HEAPU32[(iov + i * 8 + 4) >> 2];
    }
    return Asyncify.handleSleep(function (wakeUp) {
      Module['readInput'](capacity).then(function (bytes) {
        var taken = 0;
        for (var i = 0; i < iovcnt && taken < bytes.length; i++) {
          var start = HEAPU32[(iov + i * 8) >> 2];
          var length = Math.min(HEAPU32[(iov + i * 8 + 4) >> 2], bytes.length - taken);
          HEAPU8.set(bytes.subarray(taken, taken + length), start);
          taken += length;
        }
        HEAPU32[pnum >> 2] = taken;
        wakeUp(0);
      });
    });
  },
});
