#!/usr/bin/env bash
# The installed Octave package's functions as HTML pages: builds the package
# tarball, installs it into a temporary prefix as tests/package/test_package.sh
# does (its own HOME and package lists), loads it, and has tools/package_html.m
# (generate_package_html when Octave Forge's generate_html is loaded) write
# the pages: one for each of the four functions, with its help text, and an
# index that links to them.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=tests/package/packaged_octave.sh
. "$root/tests/package/packaged_octave.sh"
out="${1:-$work/html}"
packaged_octave "
  addpath('$root/tools');
  pages = package_html('ringtools', '$out');
  names = {'ringpath', 'ringsmooth', 'focbisect', 'gridbracket'};
  index = fileread(fullfile('$out', 'ringtools', 'index.html'));
  for i = 1:numel(names)
    page = fullfile('$out', 'ringtools', [names{i} '.html']);
    assert(any(strcmp(pages, page)), 'no page for %s among %s', names{i}, strjoin(pages, ', '));
    html = fileread(page);
    text = get_help_text(names{i});
    % the help text's title line and its call, as the page shows them
    lines = strsplit(text, \"\n\");
    call = strtrim(lines{find(~cellfun(@isempty, strtrim(lines(2:end))), 1) + 1});
    assert(~isempty(strfind(html, strtrim(lines{1}))), '%s: the page lacks the title line', names{i});
    assert(~isempty(strfind(html, call)), '%s: the page lacks the call %s', names{i}, call);
    assert(~isempty(strfind(index, sprintf('href=\"%s.html\"', names{i}))), 'the index does not link %s', names{i});
    % every link of a page goes to a page that was written
    targets = regexp(html, 'href=\"([^\"#]+)\"', 'tokens');
    for t = targets
      assert(exist(fullfile('$out', 'ringtools', t{1}{1}), 'file') == 2, '%s links to a missing %s', names{i}, t{1}{1});
    end
  end
  printf('Octave package pages: %s\n', strjoin(pages, ' '));
"
