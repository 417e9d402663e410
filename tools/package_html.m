function pages = package_html(name, outdir)
% PACKAGE_HTML  HTML pages of an installed, loaded Octave package's functions.
%
%   pages = package_html('ringtools', outdir)
%
%   Writes outdir/<name>/index.html (the package's description and its
%   functions by category, from the INDEX file) and outdir/<name>/<f>.html for
%   every function f, from the help text Octave prints for it (help f), and
%   returns the paths of the function pages. With Octave Forge's generate_html
%   package loaded, its generate_package_html writes the pages instead (in its
%   own layout); Debian does not package it, so without it the pages are
%   written here: a plain-text help text as preformatted text, a Texinfo one
%   through Octave's own makeinfo.

  if exist('generate_package_html') == 2
    generate_package_html(name, outdir, 'octave-forge');
    found = dir(fullfile(outdir, name, '**', '*.html'));
    pages = fullfile({found.folder}, {found.name});
    return;
  end
  desc = pkg('describe', name);
  desc = desc{1};
  folder = fullfile(outdir, name);
  if ~exist(folder, 'dir')
    mkdir(folder);
  end
  names = {};
  for c = 1:numel(desc.provides)
    names = [names desc.provides{c}.functions]; %#ok<AGROW>
  end
  pages = {};
  for i = 1:numel(names)
    [text, format] = get_help_text(names{i});
    if strcmp(format, 'texinfo')
      body = __makeinfo__(text, 'html');
      body = regexprep(body, '(?s).*<body[^>]*>|</body>.*', '');
    else
      body = ['<pre>' link_see_also(escape(text), names) '</pre>'];
    end
    summary = regexprep(strtrim(strtok(text, "\n")), '^[A-Z_0-9]+\s+', '');
    page = fullfile(folder, [names{i} '.html']);
    write_page(page, sprintf('%s: %s', names{i}, summary), ...
               sprintf('<p><a href="index.html">%s</a></p>\n<h1>%s</h1>\n%s', name, names{i}, body));
    pages{end + 1} = page; %#ok<AGROW>
  end
  index = sprintf('<h1>%s %s</h1>\n<p>%s</p>\n', name, desc.version, escape(desc.description));
  for c = 1:numel(desc.provides)
    index = [index sprintf('<h2>%s</h2>\n<ul>\n', escape(desc.provides{c}.category))]; %#ok<AGROW>
    for f = desc.provides{c}.functions
      [text] = get_help_text(f{1});
      summary = regexprep(strtrim(strtok(text, "\n")), '^[A-Z_0-9]+\s+', '');
      index = [index sprintf('<li><a href="%s.html">%s</a>: %s</li>\n', f{1}, f{1}, escape(summary))]; %#ok<AGROW>
    end
    index = [index sprintf('</ul>\n')]; %#ok<AGROW>
  end
  write_page(fullfile(folder, 'index.html'), name, index);
end

function text = escape(text)
  text = strrep(text, '&', '&amp;');
  text = strrep(text, '<', '&lt;');
  text = strrep(text, '>', '&gt;');
end

function text = link_see_also(text, names)
  % "See also RINGSMOOTH, ..." names the package's functions: link those.
  parts = regexp(text, '(?s)^(.*)(See also.*)$', 'tokens', 'once');
  if isempty(parts)
    return;
  end
  see = parts{2};
  for i = 1:numel(names)
    see = regexprep(see, ['\<' upper(names{i}) '\>'], sprintf('<a href="%s.html">%s</a>', names{i}, names{i}));
  end
  text = [parts{1} see];
end

function write_page(path, title, body)
  f = fopen(path, 'w');
  if f < 0
    error('package_html:write', 'cannot write %s', path);
  end
  fprintf(f, ['<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n' ...
              '<style>body { font-family: sans-serif; max-width: 60em; margin: 1em 2em; } ' ...
              'pre { background: #f6f6f6; padding: 0.5em; }</style>\n</head>\n<body>\n%s\n</body>\n</html>\n'], ...
          escape(title), body);
  fclose(f);
end
