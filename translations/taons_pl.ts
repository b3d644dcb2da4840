<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL" sourcelanguage="en">
<context>
    <name>Accessibility</name>
    <message>
        <source>Show listing during a run</source>
        <translation>Pokazuj listę podczas przebiegu</translation>
    </message>
    <message>
        <source>The taons or the figure. Drag with the left button to turn it, with the right button to zoom.</source>
        <translation>Taony lub figura. Przeciągnij lewym przyciskiem, aby ją obrócić, prawym, aby ją powiększyć lub pomniejszyć.</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Karty</translation>
    </message>
    <message>
        <source>Listing and commentary pages</source>
        <translation>Karty listy i komentarza</translation>
    </message>
    <message>
        <source>Positions or velocities of the taons; a double click switches between them</source>
        <translation>Położenia lub prędkości taonów; podwójne kliknięcie przełącza między nimi</translation>
    </message>
    <message>
        <source>The comment of the configuration</source>
        <translation>Komentarz do konfiguracji</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Nazwa pliku</translation>
    </message>
    <message>
        <source>The name of the configuration file</source>
        <translation>Nazwa pliku konfiguracji</translation>
    </message>
    <message>
        <source>Make null of velocity and save the configuration under a new name</source>
        <translation>Zeruje prędkości i zapisuje konfigurację pod nową nazwą</translation>
    </message>
    <message>
        <source>Rewrite the listing after every step of a run</source>
        <translation>Odświeża listę po każdym kroku przebiegu</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Czas:</translation>
    </message>
    <message>
        <source>Caption of the step number</source>
        <translation>Podpis numeru kroku</translation>
    </message>
    <message>
        <source>Step number of the run</source>
        <translation>Numer kroku przebiegu</translation>
    </message>
    <message>
        <source>Caption of the time step</source>
        <translation>Podpis kroku czasowego</translation>
    </message>
    <message>
        <source>Time step of the run, taken when the field is left or Enter is pressed</source>
        <translation>Krok czasowy przebiegu, przyjmowany po opuszczeniu pola lub naciśnięciu Enter</translation>
    </message>
    <message>
        <source>Amplitude</source>
        <translation>Amplituda</translation>
    </message>
    <message>
        <source>Step size of the turn and zoom buttons</source>
        <translation>Wielkość kroku przycisków obrotu i powiększenia</translation>
    </message>
    <message>
        <source>Idle lamp</source>
        <translation>Kontrolka spoczynku</translation>
    </message>
    <message>
        <source>Lime while no run goes on, green during a run</source>
        <translation>Jasnozielona, gdy przebieg nie trwa, zielona w czasie przebiegu</translation>
    </message>
    <message>
        <source>Run lamp</source>
        <translation>Kontrolka przebiegu</translation>
    </message>
    <message>
        <source>Red during a run, maroon otherwise</source>
        <translation>Czerwona w czasie przebiegu, poza nim kasztanowa</translation>
    </message>
    <message>
        <source>Starts the run; during a run it stops it</source>
        <translation>Uruchamia przebieg; w czasie przebiegu go zatrzymuje</translation>
    </message>
    <message>
        <source>Turn up</source>
        <translation>Obróć w górę</translation>
    </message>
    <message>
        <source>Turns the view about the x axis</source>
        <translation>Obraca widok wokół osi x</translation>
    </message>
    <message>
        <source>Turn down</source>
        <translation>Obróć w dół</translation>
    </message>
    <message>
        <source>Turns the view about the x axis the other way</source>
        <translation>Obraca widok wokół osi x w drugą stronę</translation>
    </message>
    <message>
        <source>Turn left</source>
        <translation>Obróć w lewo</translation>
    </message>
    <message>
        <source>Turns the view about the z axis</source>
        <translation>Obraca widok wokół osi z</translation>
    </message>
    <message>
        <source>Turn right</source>
        <translation>Obróć w prawo</translation>
    </message>
    <message>
        <source>Turns the view about the z axis the other way</source>
        <translation>Obraca widok wokół osi z w drugą stronę</translation>
    </message>
    <message>
        <source>Turn up and right</source>
        <translation>Obróć w górę i w prawo</translation>
    </message>
    <message>
        <source>Turns the view about the y axis</source>
        <translation>Obraca widok wokół osi y</translation>
    </message>
    <message>
        <source>Turn down and left</source>
        <translation>Obróć w dół i w lewo</translation>
    </message>
    <message>
        <source>Turns the view about the y axis the other way</source>
        <translation>Obraca widok wokół osi y w drugą stronę</translation>
    </message>
    <message>
        <source>Stop turning</source>
        <translation>Zatrzymaj obrót</translation>
    </message>
    <message>
        <source>Ends the spin of the figure</source>
        <translation>Kończy wirowanie figury</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Pomniejsz</translation>
    </message>
    <message>
        <source>Makes the picture smaller</source>
        <translation>Zmniejsza obraz</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Powiększ</translation>
    </message>
    <message>
        <source>Makes the picture larger</source>
        <translation>Zwiększa obraz</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Pasek menu</translation>
    </message>
    <message>
        <source>View area</source>
        <translation>Obszar widoku</translation>
    </message>
    <message>
        <source>Listing of the taons</source>
        <translation>Lista taonów</translation>
    </message>
    <message>
        <source>Comment text</source>
        <translation>Tekst komentarza</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>Cannot make the picture: %1</source>
        <translation>Nie można utworzyć obrazu: %1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Błąd</translation>
    </message>
    <message>
        <source>File not found</source>
        <translation>Nie znaleziono pliku</translation>
    </message>
    <message>
        <source>Path not found</source>
        <translation>Nie znaleziono ścieżki</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Odmowa dostępu do pliku</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Odczyt poza końcem pliku</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Dysk jest pełny</translation>
    </message>
    <message>
        <source>Comment file larger than 1 MB</source>
        <translation>Plik komentarza jest większy niż 1 MB</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <translation>Błąd wejścia/wyjścia %1</translation>
    </message>
    <message>
        <source>Floating point division by zero</source>
        <translation>Zmiennoprzecinkowe dzielenie przez zero</translation>
    </message>
    <message>
        <source>Invalid floating point operation</source>
        <translation>Niedozwolona operacja zmiennoprzecinkowa</translation>
    </message>
    <message>
        <source>Floating point overflow</source>
        <translation>Nadmiar zmiennoprzecinkowy</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>„%1” nie jest poprawną liczbą zmiennoprzecinkową</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Nieznany błąd</translation>
    </message>
    <message>
        <source>%1 while the file was written over in place: it is left partly new, partly old</source>
        <translation>%1 podczas nadpisywania pliku w miejscu: plik jest teraz częściowo nowy, częściowo stary</translation>
    </message>
    <message>
        <source>The archive could not be built (%1)</source>
        <translation>Nie udało się utworzyć archiwum (%1)</translation>
    </message>
    <message>
        <source>The archive has no frames</source>
        <translation>Archiwum nie zawiera żadnych klatek</translation>
    </message>
    <message>
        <source>%1 is not an HDF5 file, or its HDF5 header is damaged</source>
        <translation>%1 nie jest plikiem HDF5 albo jego nagłówek HDF5 jest uszkodzony</translation>
    </message>
    <message>
        <source>%1 is a damaged HDF5 file</source>
        <translation>%1 jest uszkodzonym plikiem HDF5</translation>
    </message>
    <message>
        <source>%1 is an HDF5 file but not an H5MD archive</source>
        <translation>%1 jest plikiem HDF5, ale nie archiwum H5MD</translation>
    </message>
    <message>
        <source>%1 is an H5MD archive made by an unnamed program, not a taons run archive</source>
        <translation>%1 jest archiwum H5MD utworzonym przez nienazwany program, a nie archiwum przebiegu taonów</translation>
    </message>
    <message>
        <source>%1 is an H5MD archive made by %2, not a taons run archive</source>
        <translation>%1 jest archiwum H5MD utworzonym przez program %2, a nie archiwum przebiegu taonów</translation>
    </message>
    <message>
        <source>Step %1 is outside the archive (steps %2 to %3)</source>
        <translation>Krok %1 leży poza archiwum (kroki od %2 do %3)</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>brak %1</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>nie można odczytać %1</translation>
    </message>
    <message>
        <source>%1 has the wrong shape</source>
        <translation>%1 ma niewłaściwy kształt</translation>
    </message>
    <message>
        <source>the taon count is out of range</source>
        <translation>liczba taonów jest poza zakresem</translation>
    </message>
    <message>
        <source>%1 is a damaged taons run archive (%2)</source>
        <translation>%1 jest uszkodzonym archiwum przebiegu taonów (%2)</translation>
    </message>
    <message>
        <source>%1 is an archive in progress of another run (another FILE or --every); remove it to start afresh</source>
        <translation>%1 jest archiwum w toku innego przebiegu (inny FILE lub --every); usuń je, aby zacząć od nowa</translation>
    </message>
    <message>
        <source>%1 is an archive in progress that another run is writing</source>
        <translation>%1 jest archiwum w toku, które zapisuje inny przebieg</translation>
    </message>
    <message>
        <source>its steps are not in order at step %1</source>
        <translation>jego kroki nie są uporządkowane w kroku %1</translation>
    </message>
    <message>
        <source>%1 is not stored as the archive&apos;s type</source>
        <translation>%1 nie jest zapisany w typie archiwum</translation>
    </message>
    <message>
        <source>%1 is a link out of the archive</source>
        <translation>%1 jest dowiązaniem poza archiwum</translation>
    </message>
    <message>
        <source>%1 is a virtual dataset</source>
        <translation>%1 jest wirtualnym zbiorem danych</translation>
    </message>
    <message>
        <source>%1 keeps its data in another file</source>
        <translation>%1 przechowuje swoje dane w innym pliku</translation>
    </message>
    <message>
        <source>%1 is not stored with the filters the program writes (its checksum)</source>
        <translation>%1 nie jest zapisany z filtrami, które zapisuje program (jego sumą kontrolną)</translation>
    </message>
    <message>
        <source>%1 declares more data than the file holds</source>
        <translation>%1 deklaruje więcej danych, niż zawiera plik</translation>
    </message>
    <message>
        <source>%1 fails its checksum from step %2</source>
        <translation>%1 ma błędną sumę kontrolną od kroku %2</translation>
    </message>
    <message>
        <source>%1 fails its checksum</source>
        <translation>%1 ma błędną sumę kontrolną</translation>
    </message>
    <message>
        <source>step %1 is beyond the largest step a run counts (2147483647)</source>
        <translation>krok %1 przekracza największy krok, jaki liczy przebieg (2147483647)</translation>
    </message>
    <message>
        <source>frames are more than its interval of %1 steps apart at step %2</source>
        <translation>w kroku %2 klatki są od siebie dalej niż jego odstęp %1 kroków</translation>
    </message>
    <message>
        <source>%1 disagrees with the record at step %2</source>
        <translation>%1 nie zgadza się z rekordem w kroku %2</translation>
    </message>
    <message>
        <source>the record at step %1 holds a value that is not a finite number</source>
        <translation>rekord w kroku %1 zawiera wartość, która nie jest liczbą skończoną</translation>
    </message>
    <message>
        <source>its interval is not a whole number of 1 or more</source>
        <translation>jego odstęp nie jest liczbą całkowitą równą co najmniej 1</translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>Open</source>
        <translation>Otwórz</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Zapisz jako</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 już istnieje.
Czy chcesz go zastąpić?</translation>
    </message>
    <message>
        <source>Taons files (*.dao)</source>
        <translation>Pliki taonów (*.dao)</translation>
    </message>
    <message>
        <source>Run archives (*.h5)</source>
        <translation>Archiwa przebiegów (*.h5)</translation>
    </message>
    <message>
        <source>Taons files (*.dao);;Run archives (*.h5)</source>
        <translation>Pliki taonów (*.dao);;Archiwa przebiegów (*.h5)</translation>
    </message>
</context>
<context>
    <name>GraphWindow</name>
    <message>
        <source>Kinetic energy K</source>
        <translation>Energia kinetyczna K</translation>
    </message>
    <message>
        <source>Potential energy V</source>
        <translation>Energia potencjalna V</translation>
    </message>
    <message>
        <source>Total energy E</source>
        <translation>Energia całkowita E</translation>
    </message>
    <message>
        <source>Relative change of E, (E - E0) / |E0|</source>
        <translation>Względna zmiana E, (E - E0) / |E0|</translation>
    </message>
    <message>
        <source>Momentum x</source>
        <translation>Pęd x</translation>
    </message>
    <message>
        <source>Momentum y</source>
        <translation>Pęd y</translation>
    </message>
    <message>
        <source>Momentum z</source>
        <translation>Pęd z</translation>
    </message>
    <message>
        <source>Centre of mass x</source>
        <translation>Środek masy x</translation>
    </message>
    <message>
        <source>Centre of mass y</source>
        <translation>Środek masy y</translation>
    </message>
    <message>
        <source>Centre of mass z</source>
        <translation>Środek masy z</translation>
    </message>
    <message>
        <source>Taon&apos;s x</source>
        <translation>x taonu</translation>
    </message>
    <message>
        <source>Taon&apos;s y</source>
        <translation>y taonu</translation>
    </message>
    <message>
        <source>Taon&apos;s z</source>
        <translation>z taonu</translation>
    </message>
    <message>
        <source>Taon&apos;s speed</source>
        <translation>Prędkość taonu</translation>
    </message>
    <message>
        <source>Distance between two taons</source>
        <translation>Odległość między dwoma taonami</translation>
    </message>
    <message>
        <source>&amp;Go</source>
        <translation>&amp;Idź</translation>
    </message>
    <message>
        <source>&amp;Quantity:</source>
        <translation>&amp;Wielkość:</translation>
    </message>
    <message>
        <source>&amp;Step:</source>
        <translation>&amp;Krok:</translation>
    </message>
    <message>
        <source>&amp;Taon:</source>
        <translation>&amp;Taon:</translation>
    </message>
    <message>
        <source>a&amp;nd:</source>
        <translation>&amp;oraz:</translation>
    </message>
    <message>
        <source>A graph is saved as CSV, PNG or SVG: name it .csv, .png or .svg</source>
        <translation>Wykres zapisuje się jako CSV, PNG lub SVG: nazwij plik .csv, .png lub .svg</translation>
    </message>
    <message>
        <source>A measured quantity of the run against the step</source>
        <translation>Mierzona wielkość przebiegu w zależności od kroku</translation>
    </message>
    <message>
        <source>A step of the run&apos;s history, shown by Go</source>
        <translation>Krok z historii przebiegu, pokazywany przyciskiem Idź</translation>
    </message>
    <message>
        <source>CSV tables (*.csv);;PNG pictures (*.png);;SVG pictures (*.svg)</source>
        <translation>Tabele CSV (*.csv);;Obrazy PNG (*.png);;Obrazy SVG (*.svg)</translation>
    </message>
    <message>
        <source>First taon</source>
        <translation>Pierwszy taon</translation>
    </message>
    <message>
        <source>Graph</source>
        <translation>Wykres</translation>
    </message>
    <message>
        <source>Graphs</source>
        <translation>Wykresy</translation>
    </message>
    <message>
        <source>No run has been made since the configuration was set</source>
        <translation>Od ustawienia konfiguracji nie wykonano przebiegu</translation>
    </message>
    <message>
        <source>Quantity drawn</source>
        <translation>Rysowana wielkość</translation>
    </message>
    <message>
        <source>Sa&amp;ve ...</source>
        <translation>&amp;Zapisz ...</translation>
    </message>
    <message>
        <source>Save Graph</source>
        <translation>Zapisz wykres</translation>
    </message>
    <message>
        <source>Saves the graph as a CSV table, a PNG or an SVG picture</source>
        <translation>Zapisuje wykres jako tabelę CSV, obraz PNG lub SVG</translation>
    </message>
    <message>
        <source>Second taon</source>
        <translation>Drugi taon</translation>
    </message>
    <message>
        <source>Shows the step in the main window</source>
        <translation>Pokazuje krok w oknie głównym</translation>
    </message>
    <message>
        <source>Step %1 is not in the run&apos;s history (%2 to %3)</source>
        <translation>Kroku %1 nie ma w historii przebiegu (%2 do %3)</translation>
    </message>
    <message>
        <source>Step %1</source>
        <translation>Krok %1</translation>
    </message>
    <message>
        <source>Step %1: %2 (measured at step %3)</source>
        <translation>Krok %1: %2 (zmierzone w kroku %3)</translation>
    </message>
    <message>
        <source>Step to go to</source>
        <translation>Krok, do którego przejść</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Krok</translation>
    </message>
    <message>
        <source>Stop the run to go to a step</source>
        <translation>Zatrzymaj przebieg, aby przejść do kroku</translation>
    </message>
    <message>
        <source>The other taon of the distance</source>
        <translation>Drugi taon odległości</translation>
    </message>
    <message>
        <source>The quantity against the step. Left and Right move the cursor a column, with Ctrl a step; Enter goes to the cursor&apos;s step; a click goes to the step clicked.</source>
        <translation>Wielkość w zależności od kroku. Strzałki w lewo i w prawo przesuwają kursor o kolumnę, z Ctrl o krok; Enter przechodzi do kroku kursora; kliknięcie przechodzi do klikniętego kroku.</translation>
    </message>
    <message>
        <source>The taon of the taon&apos;s quantities, and the distance&apos;s first</source>
        <translation>Taon wielkości taonu i pierwszy taon odległości</translation>
    </message>
    <message>
        <source>Value at the cursor</source>
        <translation>Wartość przy kursorze</translation>
    </message>
    <message>
        <source>What the graph shows against the step</source>
        <translation>Co wykres pokazuje w zależności od kroku</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>Help</source>
        <translation>Pomoc</translation>
    </message>
    <message>
        <source>The help file %1 was not found.</source>
        <translation>Nie znaleziono pliku pomocy %1.</translation>
    </message>
    <message>
        <source>The help file %1 could not be read: %2</source>
        <translation>Nie można odczytać pliku pomocy %1: %2</translation>
    </message>
    <message>
        <source>Help is not available</source>
        <translation>Pomoc jest niedostępna</translation>
    </message>
    <message>
        <source>Looked for it here:</source>
        <translation>Szukano go tutaj:</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Tekst pomocy</translation>
    </message>
</context>
<context>
    <name>Lamp</name>
    <message>
        <source>On</source>
        <translation>Świeci</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Nie świeci</translation>
    </message>
</context>
<context>
    <name>ListingGrid</name>
    <message>
        <source>Destruction: on</source>
        <translation>Niszczenie: włączone</translation>
    </message>
    <message>
        <source>Destruction: off</source>
        <translation>Niszczenie: wyłączone</translation>
    </message>
    <message>
        <source>The destruction switch of the configuration, shown as %1</source>
        <translation>Przełącznik niszczenia konfiguracji, wyświetlany jako %1</translation>
    </message>
</context>
<context>
    <name>PictureExport</name>
    <message>
        <source>A picture is saved as PNG, JPEG or SVG: name it .png, .jpg or .svg</source>
        <translation>Obraz zapisuje się jako PNG, JPEG lub SVG: nadaj mu rozszerzenie .png, .jpg lub .svg</translation>
    </message>
    <message>
        <source>Save Picture</source>
        <translation>Zapisz obraz</translation>
    </message>
    <message>
        <source>PNG pictures (*.png);;JPEG pictures (*.jpg *.jpeg);;SVG pictures (*.svg)</source>
        <translation>Obrazy PNG (*.png);;Obrazy JPEG (*.jpg *.jpeg);;Rysunki SVG (*.svg)</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>O programie</translation>
    </message>
    <message>
        <source>Version 1.0 beta</source>
        <translation>Wersja 1.0 beta</translation>
    </message>
    <message>
        <source>Taons developers</source>
        <translation>Twórcy programu taons</translation>
    </message>
    <message>
        <source>taons — a simulator of point bodies</source>
        <translation>taons — symulator ciał punktowych</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Free software under the GNU GPL, version 3 or later</source>
        <translation>Wolne oprogramowanie na licencji GNU GPL w wersji 3 lub późniejszej</translation>
    </message>
</context>
<context>
    <name>TEditDlg</name>
    <message>
        <source> Editing of nubel&apos;s values</source>
        <translation> Edycja wartości nubeli</translation>
    </message>
    <message>
        <source>Global parameters</source>
        <translation>Parametry globalne</translation>
    </message>
    <message>
        <source>Differential of time</source>
        <translation>Różniczka czasu</translation>
    </message>
    <message>
        <source>Destruction</source>
        <translation>Niszczenie</translation>
    </message>
    <message>
        <source>Yes Destruction</source>
        <translation>Włącz niszczenie</translation>
    </message>
    <message>
        <source>Nubel</source>
        <translation>Nubel</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parametry</translation>
    </message>
    <message>
        <source>Co-ordinates</source>
        <translation>Współrzędne</translation>
    </message>
    <message>
        <source>VeloCity</source>
        <translation>Prędkość</translation>
    </message>
    <message>
        <source>There is Nubel</source>
        <translation>Nubel istnieje</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>Plik</translation>
    </message>
    <message>
        <source>No Name</source>
        <translation>Bez nazwy</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Tak</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Zapisz jako</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>Velo</source>
        <translation>Prędk.</translation>
    </message>
    <message>
        <source>Nubels</source>
        <translation>Nubele</translation>
    </message>
    <message>
        <source>dt =</source>
        <translation>dt =</translation>
    </message>
    <message>
        <source>Taons</source>
        <translation>Taony</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Information</source>
        <translation>Informacja</translation>
    </message>
    <message>
        <source>The start File not found.</source>
        <translation>Nie znaleziono pliku startowego.</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Potwierdzenie</translation>
    </message>
    <message>
        <source>The text was changed. Save now?</source>
        <translation>Tekst został zmieniony. Zapisać go teraz?</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Plik</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Widok</translation>
    </message>
    <message>
        <source>Manager</source>
        <translation>Sterowanie</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>W lewo</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>W prawo</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>W górę</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>W dół</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Pomo&amp;c</translation>
    </message>
    <message>
        <source>Listing</source>
        <translation>Lista</translation>
    </message>
    <message>
        <source>Commentary</source>
        <translation>Komentarz</translation>
    </message>
    <message>
        <source>No Comment</source>
        <translation>Brak komentarza</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Nazwa pliku</translation>
    </message>
    <message>
        <source>Make Null</source>
        <translation>Wyzeruj</translation>
    </message>
    <message>
        <source>Make null of velocity</source>
        <translation>Wyzeruj prędkości</translation>
    </message>
    <message>
        <source>Show Listing</source>
        <translation>Pokaż listę</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Czas:</translation>
    </message>
    <message>
        <source>Amplitude</source>
        <translation>Amplituda</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Yes Null</source>
        <translation>Wyzerowano</translation>
    </message>
    <message>
        <source>The easy square</source>
        <translation>Prosty kwadrat</translation>
    </message>
    <message>
        <source>&amp;Full</source>
        <translation>&amp;Pełna</translation>
    </message>
    <message numerus="yes">
        <source>%1 steps a second</source>
        <translation>
            <numerusform>%1 krok na sekundę</numerusform>
            <numerusform>%1 kroki na sekundę</numerusform>
            <numerusform>%1 kroków na sekundę</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Nowy</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Otwórz</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Zapisz</translation>
    </message>
    <message>
        <source>Save &amp;As ...</source>
        <translation>Zapisz &amp;jako ...</translation>
    </message>
    <message>
        <source>Make N&amp;ull</source>
        <translation>&amp;Wyzeruj</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Za&amp;kończ</translation>
    </message>
    <message>
        <source>Show &amp;Images</source>
        <translation>Pokaż &amp;obrazy</translation>
    </message>
    <message>
        <source>&amp;Taons</source>
        <translation>&amp;Taony</translation>
    </message>
    <message>
        <source>S&amp;piral</source>
        <translation>&amp;Spirala</translation>
    </message>
    <message>
        <source>Show&amp;Spin</source>
        <translation>Pokaż o&amp;brót</translation>
    </message>
    <message>
        <source>Show &amp;Numbers of Points</source>
        <translation>Pokaż &amp;numery punktów</translation>
    </message>
    <message>
        <source>&amp;Move to center</source>
        <translation>&amp;Przesuń do środka</translation>
    </message>
    <message>
        <source>T&amp;urn and Zoom</source>
        <translation>Obrót i &amp;skala</translation>
    </message>
    <message>
        <source>Turn &amp;Up</source>
        <translation>Obróć w &amp;górę</translation>
    </message>
    <message>
        <source>Turn &amp;Down</source>
        <translation>Obróć w &amp;dół</translation>
    </message>
    <message>
        <source>Turn &amp;Left</source>
        <translation>Obróć w &amp;lewo</translation>
    </message>
    <message>
        <source>Turn &amp;Right</source>
        <translation>Obróć w &amp;prawo</translation>
    </message>
    <message>
        <source>Turn Up and Ri&amp;ght</source>
        <translation>Obróć w górę i w p&amp;rawo</translation>
    </message>
    <message>
        <source>Turn Do&amp;wn and Left</source>
        <translation>Obróć w dół i w l&amp;ewo</translation>
    </message>
    <message>
        <source>&amp;Stop Turning</source>
        <translation>&amp;Zatrzymaj obrót</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Po&amp;większ</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Po&amp;mniejsz</translation>
    </message>
    <message>
        <source>&amp;English Help</source>
        <translation>Pomoc po &amp;angielsku</translation>
    </message>
    <message>
        <source>&amp;Russian Help</source>
        <translation>Pomoc po &amp;rosyjsku</translation>
    </message>
    <message>
        <source>&amp;Poland Help</source>
        <translation>Pomoc po &amp;polsku</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;O programie</translation>
    </message>
    <message>
        <source>&amp;Trails</source>
        <translation>Śla&amp;dy</translation>
    </message>
    <message>
        <source>&amp;Clear Trails</source>
        <translation>&amp;Wyczyść ślady</translation>
    </message>
    <message>
        <source>St&amp;ep</source>
        <translation>&amp;Krok</translation>
    </message>
    <message>
        <source>&amp;Run Speed</source>
        <translation>Sz&amp;ybkość przebiegu</translation>
    </message>
    <message>
        <source>Save &amp;Picture ...</source>
        <translation>Zapisz obr&amp;az ...</translation>
    </message>
    <message>
        <source>It can be saved with Save As in your documents folder: %1</source>
        <translation>Można go zapisać poleceniem „Zapisz jako” w folderze dokumentów: %1</translation>
    </message>
    <message>
        <source>Step &amp;Back</source>
        <translation>Krok ws&amp;tecz</translation>
    </message>
    <message>
        <source>&amp;Go to Step ...</source>
        <translation>&amp;Idź do kroku ...</translation>
    </message>
    <message>
        <source>Go to Step</source>
        <translation>Idź do kroku</translation>
    </message>
    <message>
        <source>Step (%1 to %2):</source>
        <translation>Krok (od %1 do %2):</translation>
    </message>
    <message>
        <source>Trail Mem&amp;ory</source>
        <translation>Pa&amp;mięć śladów</translation>
    </message>
    <message numerus="yes">
        <source>%1 points a taon</source>
        <translation>
            <numerusform>%1 punkt na taon</numerusform>
            <numerusform>%1 punkty na taon</numerusform>
            <numerusform>%1 punktów na taon</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Follow</source>
        <translation>Śledz&amp;enie</translation>
    </message>
    <message>
        <source>&amp;None</source>
        <translation>&amp;Brak</translation>
    </message>
    <message>
        <source>Taon %1</source>
        <translation>Taon nr %1</translation>
    </message>
    <message>
        <source>&amp;Mean of the Present Taons</source>
        <translation>Średnia z &amp;obecnych taonów</translation>
    </message>
    <message>
        <source>ABCDEFGHIJKLMNOPQRSTUVWXYZ</source>
        <comment>keys of numbered menu items, in order; unaccented capitals</comment>
        <translation>ABCDEFGHIJKLMNOPRSTUWYZ</translation>
    </message>
    <message>
        <source>&amp;Velocity Arrows</source>
        <translation>St&amp;rzałki prędkości</translation>
    </message>
    <message>
        <source>Recor&amp;d Movie ...</source>
        <translation>Nagraj &amp;film ...</translation>
    </message>
    <message>
        <source>Reset Vie&amp;wing Settings</source>
        <translation>Przywróć &amp;ustawienia widoku</translation>
    </message>
    <message>
        <source>Record Movie</source>
        <translation>Nagrywanie filmu</translation>
    </message>
    <message>
        <source>&amp;Steps to record:</source>
        <translation>&amp;Liczba kroków:</translation>
    </message>
    <message>
        <source>Steps a &amp;frame:</source>
        <translation>Kroków na &amp;klatkę:</translation>
    </message>
    <message>
        <source>WebM movies</source>
        <translation>Filmy WebM</translation>
    </message>
    <message>
        <source>MP4 movies</source>
        <translation>Filmy MP4</translation>
    </message>
    <message>
        <source>GIF animations</source>
        <translation>Animacje GIF</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 lub %2</translation>
    </message>
    <message>
        <source>A movie is saved as %1: name it %2</source>
        <translation>Film zapisuje się jako %1: nadaj mu rozszerzenie %2</translation>
    </message>
    <message>
        <source>Recording the movie ...</source>
        <translation>Nagrywanie filmu ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>S&amp;ave Run ...</source>
        <translation>Zapisz przebie&amp;g ...</translation>
    </message>
    <message>
        <source>Going to step %1 ...</source>
        <translation>Przechodzenie do kroku %1 ...</translation>
    </message>
    <message>
        <source>Save Run</source>
        <translation>Zapisz przebieg</translation>
    </message>
    <message>
        <source>The view is %1 x %2 pixels. %5 needs even sides: its frames are %3 x %4, with a black edge added. %6 keeps the view&apos;s size.</source>
        <translation>Widok ma %1 x %2 pikseli. %5 wymaga parzystych boków: jego klatki mają %3 x %4, z dodaną czarną krawędzią. %6 zachowuje rozmiar widoku.</translation>
    </message>
    <message>
        <source>Movies are made by ffmpeg, which was not found on PATH: install the package ffmpeg</source>
        <translation>Filmy tworzy ffmpeg, którego nie znaleziono w PATH: zainstaluj pakiet ffmpeg</translation>
    </message>
    <message>
        <source>ffmpeg could not be started for %1: %2</source>
        <translation>Nie można uruchomić ffmpeg dla %1: %2</translation>
    </message>
    <message>
        <source>ffmpeg could not make the movie %1: %2</source>
        <translation>ffmpeg nie mógł utworzyć filmu %1: %2</translation>
    </message>
    <message>
        <source>ffmpeg made %1 of the %2 frames of the movie %3: it is not kept</source>
        <translation>ffmpeg utworzył %1 z %2 klatek filmu %3: film nie zostaje zachowany</translation>
    </message>
    <message>
        <source>Grap&amp;hs</source>
        <translation>Wykresy wie&amp;lkości</translation>
    </message>
</context>
<context>
    <name>TaonPick</name>
    <message>
        <source>No taon is selected.</source>
        <translation>Nie wybrano żadnego taonu.</translation>
    </message>
    <message>
        <source>Taon %1 is selected.</source>
        <translation>Wybrany jest taon nr %1.</translation>
    </message>
    <message>
        <source>Taons %1 and %2 are selected; their distance is shown in the view&apos;s corner.</source>
        <translation>Wybrane są taony nr %1 i %2; ich odległość widać w rogu obszaru widoku.</translation>
    </message>
    <message>
        <source>A click on a taon selects it, Ctrl+click a second one; Space in the listing selects the taon of the row.</source>
        <translation>Kliknięcie taonu wybiera go, Ctrl+kliknięcie wybiera drugi; spacja na liście wybiera taon z bieżącego wiersza.</translation>
    </message>
    <message>
        <source>&amp;Selected Taon</source>
        <translation>&amp;Wybrany taon</translation>
    </message>
    <message>
        <source>Distance %1–%2: %3</source>
        <translation>Odległość %1–%2: %3</translation>
    </message>
</context>
</TS>
