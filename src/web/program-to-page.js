// The program's script ends by handing its module factory to the page (sommaPage, which the
// page's first script declares), instead of leaving it to be found by its global name.
window.sommaPage.program = createSommaFrazioni;
