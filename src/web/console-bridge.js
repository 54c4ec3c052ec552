// The contract between the program and the page that runs it. The page gives the
// module factory one object, `consoleHost`, with the three things the program needs of a console:
//
//   writeBytes(fd, bytes)   takes what the program writes on standard output (fd 1) or standard
//                           error (fd 2), at once: the C library's own buffering is already done.
//   readLine(capacity)      what one read of standard input returns: at most capacity bytes, up
//                           to and including one line end, as a terminal's read returns one
//                           line; no bytes at end of input. A Uint8Array when input is there
//                           already, else a promise of one, while the program waits (Asyncify).
//   awaitFinalKey()         a promise kept once the person has pressed the final key and its
//                           burst is over; the program waits for it (Asyncify).
//
// Nothing else crosses: the program has no file system, and these replace the C library's own
// reads and writes of its standard streams.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var start = HEAPU32[(iov + i * 8) >> 2];
      var length = HEAPU32[(iov + i * 8 + 4) >> 2];
      if (length > 0) {
        Module['consoleHost'].writeBytes(fd, HEAPU8.slice(start, start + length));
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
    function deliver(bytes) {
      var taken = 0;
      for (var i = 0; i < iovcnt && taken < bytes.length; i++) {
        var start = HEAPU32[(iov + i * 8) >> 2];
        var length = Math.min(HEAPU32[(iov + i * 8 + 4) >> 2], bytes.length - taken);
        HEAPU8.set(bytes.subarray(taken, taken + length), start);
        taken += length;
      }
      HEAPU32[pnum >> 2] = taken;
    }
    // Input already typed is read at once: suspending the program costs a round of the event
    // loop for every buffer of a long line. When the program resumes after a wait, this call
    // is made again to take the line that ended it, which handleSleep alone returns.
    var line;
    if (Asyncify.state === Asyncify.State.Normal) {
      line = Module['consoleHost'].readLine(capacity);
      if (line instanceof Uint8Array) {
        deliver(line);
        return 0;
      }
    }
    return Asyncify.handleSleep(function (wakeUp) {
      line.then(function (bytes) {
        deliver(bytes);
        wakeUp(0);
      });
    });
  },

  somma_await_final_key__deps: ['$Asyncify'],
  somma_await_final_key: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['consoleHost'].awaitFinalKey().then(function () {
        wakeUp();
      });
    });
  },
});
