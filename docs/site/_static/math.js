// Typesets the page's formulas with KaTeX (katex/katex.min.js, loaded before
// this script): each .math-tex element holds its TeX source. Formulas KaTeX
// cannot read are left as their source and reported on the console, once a
// page, where the site's browser check finds them.
document.addEventListener("DOMContentLoaded", function () {
  var failed = [];
  document.querySelectorAll(".math-tex").forEach(function (element) {
    var tex = element.textContent;
    try {
      katex.render(tex, element, {displayMode: element.classList.contains("math-display"), throwOnError: true});
    } catch (error) {
      failed.push(JSON.stringify(tex) + " (" + error.message + ")");
    }
  });
  if (failed.length) {
    console.error("KaTeX could not typeset " + failed.length + " formulas, the first " + failed[0]);
  }
});
