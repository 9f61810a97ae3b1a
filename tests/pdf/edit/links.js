// Prints each link of each page as MuPDF reads it (the page it leads to),
// and MuPDF's warnings for those that lead nowhere:
//   mutool run links.js file.pdf
var path = scriptArgs[0];
var doc = typeof Document.openDocument === "function" ? Document.openDocument(path) : new Document(path);
for (var i = 0; i < doc.countPages(); ++i) {
    var links = doc.loadPage(i).getLinks();
    for (var k = 0; k < links.length; ++k) print("mupdf page " + i + " link " + links[k].uri);
}
