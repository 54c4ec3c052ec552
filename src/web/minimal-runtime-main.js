// The program's start under emscripten's minimal runtime, which in 3.1.6 leaves Asyncify's own
// needs unmet: its flags (ABORT, assert), the module's asyncify functions and its instrumented
// exports (Module['asm']), through which a wait unwinds the stack and later rewinds it from
// main. The runtime is up by now (its WebAssembly, here plain JavaScript, instantiates at once).
// `runMain()` starts main: a promise of its status, kept once it returns, however often it
// waited for the page.
var ABORT = false;
function assert(condition) {
  if (!condition) {
    abort('Asyncify: its call stack is not as it left it');
  }
}
Module['_asyncify_start_unwind'] = _asyncify_start_unwind;
Module['_asyncify_stop_unwind'] = _asyncify_stop_unwind;
Module['_asyncify_start_rewind'] = _asyncify_start_rewind;
Module['_asyncify_stop_rewind'] = _asyncify_stop_rewind;
// (Under a name of its own: emscripten rewrites the export names it knows in the glue.)
var program = Asyncify.instrumentWasmExports({ start: _main });
Module['asm'] = program;
Module['runMain'] = function () {
  var status = program.start(0, 0);
  return Asyncify.currData ? Asyncify.whenDone() : Promise.resolve(status);
};
