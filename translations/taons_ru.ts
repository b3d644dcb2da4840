<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>Accessibility</name>
    <message>
        <source>Show listing during a run</source>
        <translation>Показывать список во время расчёта</translation>
    </message>
    <message>
        <source>The taons or the figure. Drag with the left button to turn it, with the right button to zoom.</source>
        <translation>Таоны или фигура. Тяните левой кнопкой мыши, чтобы повернуть, правой — чтобы изменить масштаб.</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Вкладки</translation>
    </message>
    <message>
        <source>Listing and commentary pages</source>
        <translation>Вкладки списка и комментария</translation>
    </message>
    <message>
        <source>Positions or velocities of the taons; a double click switches between them</source>
        <translation>Координаты или скорости таонов; двойной щелчок переключает между ними</translation>
    </message>
    <message>
        <source>The comment of the configuration</source>
        <translation>Комментарий к конфигурации</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Имя файла</translation>
    </message>
    <message>
        <source>The name of the configuration file</source>
        <translation>Имя файла конфигурации</translation>
    </message>
    <message>
        <source>Make null of velocity and save the configuration under a new name</source>
        <translation>Обнуляет скорости и сохраняет конфигурацию под новым именем</translation>
    </message>
    <message>
        <source>Rewrite the listing after every step of a run</source>
        <translation>Обновляет список после каждого шага расчёта</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Время:</translation>
    </message>
    <message>
        <source>Caption of the step number</source>
        <translation>Подпись номера шага</translation>
    </message>
    <message>
        <source>Step number of the run</source>
        <translation>Номер шага расчёта</translation>
    </message>
    <message>
        <source>Caption of the time step</source>
        <translation>Подпись шага по времени</translation>
    </message>
    <message>
        <source>Time step of the run, taken when the field is left or Enter is pressed</source>
        <translation>Шаг расчёта по времени; принимается при выходе из поля или нажатии Enter</translation>
    </message>
    <message>
        <source>Amplitude</source>
        <translation>Амплитуда</translation>
    </message>
    <message>
        <source>Step size of the turn and zoom buttons</source>
        <translation>Величина шага кнопок поворота и масштаба</translation>
    </message>
    <message>
        <source>Idle lamp</source>
        <translation>Индикатор простоя</translation>
    </message>
    <message>
        <source>Lime while no run goes on, green during a run</source>
        <translation>Салатовая, пока расчёт не идёт, зелёная во время расчёта</translation>
    </message>
    <message>
        <source>Run lamp</source>
        <translation>Индикатор расчёта</translation>
    </message>
    <message>
        <source>Red during a run, maroon otherwise</source>
        <translation>Красная во время расчёта, в остальное время тёмно-красная</translation>
    </message>
    <message>
        <source>Starts the run; during a run it stops it</source>
        <translation>Запускает расчёт; во время расчёта останавливает его</translation>
    </message>
    <message>
        <source>Turn up</source>
        <translation>Повернуть вверх</translation>
    </message>
    <message>
        <source>Turns the view about the x axis</source>
        <translation>Поворачивает вид вокруг оси x</translation>
    </message>
    <message>
        <source>Turn down</source>
        <translation>Повернуть вниз</translation>
    </message>
    <message>
        <source>Turns the view about the x axis the other way</source>
        <translation>Поворачивает вид вокруг оси x в другую сторону</translation>
    </message>
    <message>
        <source>Turn left</source>
        <translation>Повернуть влево</translation>
    </message>
    <message>
        <source>Turns the view about the z axis</source>
        <translation>Поворачивает вид вокруг оси z</translation>
    </message>
    <message>
        <source>Turn right</source>
        <translation>Повернуть вправо</translation>
    </message>
    <message>
        <source>Turns the view about the z axis the other way</source>
        <translation>Поворачивает вид вокруг оси z в другую сторону</translation>
    </message>
    <message>
        <source>Turn up and right</source>
        <translation>Повернуть вверх и вправо</translation>
    </message>
    <message>
        <source>Turns the view about the y axis</source>
        <translation>Поворачивает вид вокруг оси y</translation>
    </message>
    <message>
        <source>Turn down and left</source>
        <translation>Повернуть вниз и влево</translation>
    </message>
    <message>
        <source>Turns the view about the y axis the other way</source>
        <translation>Поворачивает вид вокруг оси y в другую сторону</translation>
    </message>
    <message>
        <source>Stop turning</source>
        <translation>Остановить вращение</translation>
    </message>
    <message>
        <source>Ends the spin of the figure</source>
        <translation>Прекращает вращение фигуры</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Makes the picture smaller</source>
        <translation>Уменьшает изображение</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Makes the picture larger</source>
        <translation>Увеличивает изображение</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Строка меню</translation>
    </message>
    <message>
        <source>View area</source>
        <translation>Область просмотра</translation>
    </message>
    <message>
        <source>Listing of the taons</source>
        <translation>Список таонов</translation>
    </message>
    <message>
        <source>Comment text</source>
        <translation>Текст комментария</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>Cannot make the picture: %1</source>
        <translation>Не удалось создать изображение: %1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>File not found</source>
        <translation>Файл не найден</translation>
    </message>
    <message>
        <source>Path not found</source>
        <translation>Путь не найден</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Доступ к файлу запрещён</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Чтение за концом файла</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Диск заполнен</translation>
    </message>
    <message>
        <source>Comment file larger than 1 MB</source>
        <translation>Файл комментария больше 1 МБ</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <translation>Ошибка ввода-вывода %1</translation>
    </message>
    <message>
        <source>Floating point division by zero</source>
        <translation>Деление на ноль в операции с плавающей точкой</translation>
    </message>
    <message>
        <source>Invalid floating point operation</source>
        <translation>Недопустимая операция с плавающей точкой</translation>
    </message>
    <message>
        <source>Floating point overflow</source>
        <translation>Переполнение в операции с плавающей точкой</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>«%1» не является допустимым числом с плавающей точкой</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Неизвестная ошибка</translation>
    </message>
    <message>
        <source>%1 while the file was written over in place: it is left partly new, partly old</source>
        <translation>%1 при перезаписи файла на месте: файл остался частично новым, частично старым</translation>
    </message>
    <message>
        <source>The archive could not be built (%1)</source>
        <translation>Не удалось создать архив (%1)</translation>
    </message>
    <message>
        <source>The archive has no frames</source>
        <translation>В архиве нет ни одного кадра</translation>
    </message>
    <message>
        <source>%1 is not an HDF5 file, or its HDF5 header is damaged</source>
        <translation>%1 не является файлом HDF5, или его заголовок HDF5 повреждён</translation>
    </message>
    <message>
        <source>%1 is a damaged HDF5 file</source>
        <translation>%1 — повреждённый файл HDF5</translation>
    </message>
    <message>
        <source>%1 is an HDF5 file but not an H5MD archive</source>
        <translation>%1 — файл HDF5, но не архив H5MD</translation>
    </message>
    <message>
        <source>%1 is an H5MD archive made by an unnamed program, not a taons run archive</source>
        <translation>%1 — архив H5MD, созданный безымянной программой, а не архив расчёта таонов</translation>
    </message>
    <message>
        <source>%1 is an H5MD archive made by %2, not a taons run archive</source>
        <translation>%1 — архив H5MD, созданный программой %2, а не архив расчёта таонов</translation>
    </message>
    <message>
        <source>Step %1 is outside the archive (steps %2 to %3)</source>
        <translation>Шаг %1 вне архива (шаги с %2 по %3)</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>отсутствует %1</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>не удаётся прочитать %1</translation>
    </message>
    <message>
        <source>%1 has the wrong shape</source>
        <translation>у %1 неверная форма</translation>
    </message>
    <message>
        <source>the taon count is out of range</source>
        <translation>число таонов вне допустимого диапазона</translation>
    </message>
    <message>
        <source>%1 is a damaged taons run archive (%2)</source>
        <translation>%1 — повреждённый архив расчёта таонов (%2)</translation>
    </message>
    <message>
        <source>%1 is an archive in progress of another run (another FILE or --every); remove it to start afresh</source>
        <translation>%1 — незавершённый архив другого расчёта (другой FILE или --every); удалите его, чтобы начать заново</translation>
    </message>
    <message>
        <source>%1 is an archive in progress that another run is writing</source>
        <translation>%1 — незавершённый архив, который записывает другой расчёт</translation>
    </message>
    <message>
        <source>its steps are not in order at step %1</source>
        <translation>его шаги идут не по порядку на шаге %1</translation>
    </message>
    <message>
        <source>%1 is not stored as the archive&apos;s type</source>
        <translation>%1 хранится не в типе архива</translation>
    </message>
    <message>
        <source>%1 is a link out of the archive</source>
        <translation>%1 — ссылка за пределы архива</translation>
    </message>
    <message>
        <source>%1 is a virtual dataset</source>
        <translation>%1 — виртуальный набор данных</translation>
    </message>
    <message>
        <source>%1 keeps its data in another file</source>
        <translation>%1 хранит свои данные в другом файле</translation>
    </message>
    <message>
        <source>%1 is not stored with the filters the program writes (its checksum)</source>
        <translation>%1 сохранён не с теми фильтрами, которые записывает программа (его контрольной суммой)</translation>
    </message>
    <message>
        <source>%1 declares more data than the file holds</source>
        <translation>%1 объявляет больше данных, чем содержит файл</translation>
    </message>
    <message>
        <source>%1 fails its checksum from step %2</source>
        <translation>у %1 не сходится контрольная сумма начиная с шага %2</translation>
    </message>
    <message>
        <source>%1 fails its checksum</source>
        <translation>у %1 не сходится контрольная сумма</translation>
    </message>
    <message>
        <source>step %1 is beyond the largest step a run counts (2147483647)</source>
        <translation>шаг %1 больше наибольшего шага, который отсчитывает расчёт (2147483647)</translation>
    </message>
    <message>
        <source>frames are more than its interval of %1 steps apart at step %2</source>
        <translation>на шаге %2 кадры разнесены больше чем на его интервал в %1 шагов</translation>
    </message>
    <message>
        <source>%1 disagrees with the record at step %2</source>
        <translation>%1 не согласуется с записью на шаге %2</translation>
    </message>
    <message>
        <source>the record at step %1 holds a value that is not a finite number</source>
        <translation>запись на шаге %1 содержит значение, не являющееся конечным числом</translation>
    </message>
    <message>
        <source>its interval is not a whole number of 1 or more</source>
        <translation>его интервал не является целым числом не меньше 1</translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 уже существует.
Заменить его?</translation>
    </message>
    <message>
        <source>Taons files (*.dao)</source>
        <translation>Файлы таонов (*.dao)</translation>
    </message>
    <message>
        <source>Run archives (*.h5)</source>
        <translation>Архивы расчётов (*.h5)</translation>
    </message>
    <message>
        <source>Taons files (*.dao);;Run archives (*.h5)</source>
        <translation>Файлы таонов (*.dao);;Архивы расчётов (*.h5)</translation>
    </message>
</context>
<context>
    <name>GraphWindow</name>
    <message>
        <source>Kinetic energy K</source>
        <translation>Кинетическая энергия K</translation>
    </message>
    <message>
        <source>Potential energy V</source>
        <translation>Потенциальная энергия V</translation>
    </message>
    <message>
        <source>Total energy E</source>
        <translation>Полная энергия E</translation>
    </message>
    <message>
        <source>Relative change of E, (E - E0) / |E0|</source>
        <translation>Относительное изменение E, (E - E0) / |E0|</translation>
    </message>
    <message>
        <source>Momentum x</source>
        <translation>Импульс x</translation>
    </message>
    <message>
        <source>Momentum y</source>
        <translation>Импульс y</translation>
    </message>
    <message>
        <source>Momentum z</source>
        <translation>Импульс z</translation>
    </message>
    <message>
        <source>Centre of mass x</source>
        <translation>Центр масс x</translation>
    </message>
    <message>
        <source>Centre of mass y</source>
        <translation>Центр масс y</translation>
    </message>
    <message>
        <source>Centre of mass z</source>
        <translation>Центр масс z</translation>
    </message>
    <message>
        <source>Taon&apos;s x</source>
        <translation>x таона</translation>
    </message>
    <message>
        <source>Taon&apos;s y</source>
        <translation>y таона</translation>
    </message>
    <message>
        <source>Taon&apos;s z</source>
        <translation>z таона</translation>
    </message>
    <message>
        <source>Taon&apos;s speed</source>
        <translation>Скорость таона</translation>
    </message>
    <message>
        <source>Distance between two taons</source>
        <translation>Расстояние между двумя таонами</translation>
    </message>
    <message>
        <source>&amp;Go</source>
        <translation>&amp;Перейти</translation>
    </message>
    <message>
        <source>&amp;Quantity:</source>
        <translation>&amp;Величина:</translation>
    </message>
    <message>
        <source>&amp;Step:</source>
        <translation>&amp;Шаг:</translation>
    </message>
    <message>
        <source>&amp;Taon:</source>
        <translation>&amp;Таон:</translation>
    </message>
    <message>
        <source>a&amp;nd:</source>
        <translation>&amp;и:</translation>
    </message>
    <message>
        <source>A graph is saved as CSV, PNG or SVG: name it .csv, .png or .svg</source>
        <translation>График сохраняется как CSV, PNG или SVG: назовите файл .csv, .png или .svg</translation>
    </message>
    <message>
        <source>A measured quantity of the run against the step</source>
        <translation>Измеряемая величина расчёта в зависимости от шага</translation>
    </message>
    <message>
        <source>A step of the run&apos;s history, shown by Go</source>
        <translation>Шаг из истории расчёта, показываемый кнопкой «Перейти»</translation>
    </message>
    <message>
        <source>CSV tables (*.csv);;PNG pictures (*.png);;SVG pictures (*.svg)</source>
        <translation>Таблицы CSV (*.csv);;Изображения PNG (*.png);;Изображения SVG (*.svg)</translation>
    </message>
    <message>
        <source>First taon</source>
        <translation>Первый таон</translation>
    </message>
    <message>
        <source>Graph</source>
        <translation>График</translation>
    </message>
    <message>
        <source>Graphs</source>
        <translation>Графики</translation>
    </message>
    <message>
        <source>No run has been made since the configuration was set</source>
        <translation>После установки конфигурации расчёт не выполнялся</translation>
    </message>
    <message>
        <source>Quantity drawn</source>
        <translation>Отображаемая величина</translation>
    </message>
    <message>
        <source>Sa&amp;ve ...</source>
        <translation>Со&amp;хранить ...</translation>
    </message>
    <message>
        <source>Save Graph</source>
        <translation>Сохранить график</translation>
    </message>
    <message>
        <source>Saves the graph as a CSV table, a PNG or an SVG picture</source>
        <translation>Сохраняет график как таблицу CSV, изображение PNG или SVG</translation>
    </message>
    <message>
        <source>Second taon</source>
        <translation>Второй таон</translation>
    </message>
    <message>
        <source>Shows the step in the main window</source>
        <translation>Показывает шаг в главном окне</translation>
    </message>
    <message>
        <source>Step %1 is not in the run&apos;s history (%2 to %3)</source>
        <translation>Шага %1 нет в истории расчёта (от %2 до %3)</translation>
    </message>
    <message>
        <source>Step %1</source>
        <translation>Шаг %1</translation>
    </message>
    <message>
        <source>Step %1: %2 (measured at step %3)</source>
        <translation>Шаг %1: %2 (измерено на шаге %3)</translation>
    </message>
    <message>
        <source>Step to go to</source>
        <translation>Шаг, к которому перейти</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Шаг</translation>
    </message>
    <message>
        <source>Stop the run to go to a step</source>
        <translation>Остановите расчёт, чтобы перейти к шагу</translation>
    </message>
    <message>
        <source>The other taon of the distance</source>
        <translation>Второй таон расстояния</translation>
    </message>
    <message>
        <source>The quantity against the step. Left and Right move the cursor a column, with Ctrl a step; Enter goes to the cursor&apos;s step; a click goes to the step clicked.</source>
        <translation>Величина в зависимости от шага. Стрелки влево и вправо сдвигают курсор на столбец, с Ctrl на шаг; Enter переходит к шагу курсора; щелчок переходит к шагу под ним.</translation>
    </message>
    <message>
        <source>The taon of the taon&apos;s quantities, and the distance&apos;s first</source>
        <translation>Таон для величин таона и первый таон расстояния</translation>
    </message>
    <message>
        <source>Value at the cursor</source>
        <translation>Значение у курсора</translation>
    </message>
    <message>
        <source>What the graph shows against the step</source>
        <translation>Что график показывает в зависимости от шага</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>The help file %1 was not found.</source>
        <translation>Файл справки %1 не найден.</translation>
    </message>
    <message>
        <source>The help file %1 could not be read: %2</source>
        <translation>Не удалось прочитать файл справки %1: %2</translation>
    </message>
    <message>
        <source>Help is not available</source>
        <translation>Справка недоступна</translation>
    </message>
    <message>
        <source>Looked for it here:</source>
        <translation>Файл искали здесь:</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Текст справки</translation>
    </message>
</context>
<context>
    <name>Lamp</name>
    <message>
        <source>On</source>
        <translation>Горит</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Не горит</translation>
    </message>
</context>
<context>
    <name>ListingGrid</name>
    <message>
        <source>Destruction: on</source>
        <translation>Разрушение: включено</translation>
    </message>
    <message>
        <source>Destruction: off</source>
        <translation>Разрушение: выключено</translation>
    </message>
    <message>
        <source>The destruction switch of the configuration, shown as %1</source>
        <translation>Переключатель разрушения конфигурации, показан как %1</translation>
    </message>
</context>
<context>
    <name>PictureExport</name>
    <message>
        <source>A picture is saved as PNG, JPEG or SVG: name it .png, .jpg or .svg</source>
        <translation>Изображение сохраняется в формате PNG, JPEG или SVG: дайте файлу расширение .png, .jpg или .svg</translation>
    </message>
    <message>
        <source>Save Picture</source>
        <translation>Сохранить изображение</translation>
    </message>
    <message>
        <source>PNG pictures (*.png);;JPEG pictures (*.jpg *.jpeg);;SVG pictures (*.svg)</source>
        <translation>Изображения PNG (*.png);;Изображения JPEG (*.jpg *.jpeg);;Рисунки SVG (*.svg)</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Version 1.0 beta</source>
        <translation>Версия 1.0 бета</translation>
    </message>
    <message>
        <source>Taons developers</source>
        <translation>Разработчики taons</translation>
    </message>
    <message>
        <source>taons — a simulator of point bodies</source>
        <translation>taons — симулятор точечных тел</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Free software under the GNU GPL, version 3 or later</source>
        <translation>Свободная программа под лицензией GNU GPL версии 3 или более поздней</translation>
    </message>
</context>
<context>
    <name>TEditDlg</name>
    <message>
        <source> Editing of nubel&apos;s values</source>
        <translation> Редактирование значений нубелей</translation>
    </message>
    <message>
        <source>Global parameters</source>
        <translation>Общие параметры</translation>
    </message>
    <message>
        <source>Differential of time</source>
        <translation>Дифференциал времени</translation>
    </message>
    <message>
        <source>Destruction</source>
        <translation>Разрушение</translation>
    </message>
    <message>
        <source>Yes Destruction</source>
        <translation>Включить разрушение</translation>
    </message>
    <message>
        <source>Nubel</source>
        <translation>Нубель</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Co-ordinates</source>
        <translation>Координаты</translation>
    </message>
    <message>
        <source>VeloCity</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>There is Nubel</source>
        <translation>Нубель существует</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>No Name</source>
        <translation>Без имени</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Да</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Velo</source>
        <translation>Скор.</translation>
    </message>
    <message>
        <source>Nubels</source>
        <translation>Нубели</translation>
    </message>
    <message>
        <source>dt =</source>
        <translation>dt =</translation>
    </message>
    <message>
        <source>Taons</source>
        <translation>Таоны</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>The start File not found.</source>
        <translation>Стартовый файл не найден.</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Подтверждение</translation>
    </message>
    <message>
        <source>The text was changed. Save now?</source>
        <translation>Текст изменён. Сохранить сейчас?</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>Manager</source>
        <translation>Управление</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Влево</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Вправо</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Вверх</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Вниз</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>Listing</source>
        <translation>Список</translation>
    </message>
    <message>
        <source>Commentary</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>No Comment</source>
        <translation>Нет комментария</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Имя файла</translation>
    </message>
    <message>
        <source>Make Null</source>
        <translation>Обнулить</translation>
    </message>
    <message>
        <source>Make null of velocity</source>
        <translation>Обнулить скорости</translation>
    </message>
    <message>
        <source>Show Listing</source>
        <translation>Список</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Время:</translation>
    </message>
    <message>
        <source>Amplitude</source>
        <translation>Амплитуда</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>Пуск</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Yes Null</source>
        <translation>Обнулено</translation>
    </message>
    <message>
        <source>The easy square</source>
        <translation>Простой квадрат</translation>
    </message>
    <message>
        <source>&amp;Full</source>
        <translation>&amp;Полная</translation>
    </message>
    <message numerus="yes">
        <source>%1 steps a second</source>
        <translation>
            <numerusform>%1 шаг в секунду</numerusform>
            <numerusform>%1 шага в секунду</numerusform>
            <numerusform>%1 шагов в секунду</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Создать</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Открыть</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>Со&amp;хранить</translation>
    </message>
    <message>
        <source>Save &amp;As ...</source>
        <translation>Сохранить &amp;как ...</translation>
    </message>
    <message>
        <source>Make N&amp;ull</source>
        <translation>О&amp;бнулить</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>Show &amp;Images</source>
        <translation>Показать &amp;изображения</translation>
    </message>
    <message>
        <source>&amp;Taons</source>
        <translation>&amp;Таоны</translation>
    </message>
    <message>
        <source>S&amp;piral</source>
        <translation>&amp;Спираль</translation>
    </message>
    <message>
        <source>Show&amp;Spin</source>
        <translation>Показать &amp;вращение</translation>
    </message>
    <message>
        <source>Show &amp;Numbers of Points</source>
        <translation>Показать &amp;номера точек</translation>
    </message>
    <message>
        <source>&amp;Move to center</source>
        <translation>&amp;Переместить в центр</translation>
    </message>
    <message>
        <source>T&amp;urn and Zoom</source>
        <translation>Поворот и &amp;масштаб</translation>
    </message>
    <message>
        <source>Turn &amp;Up</source>
        <translation>Повернуть &amp;вверх</translation>
    </message>
    <message>
        <source>Turn &amp;Down</source>
        <translation>Повернуть в&amp;низ</translation>
    </message>
    <message>
        <source>Turn &amp;Left</source>
        <translation>Повернуть в&amp;лево</translation>
    </message>
    <message>
        <source>Turn &amp;Right</source>
        <translation>Повернуть в&amp;право</translation>
    </message>
    <message>
        <source>Turn Up and Ri&amp;ght</source>
        <translation>Повернуть вверх и вп&amp;раво</translation>
    </message>
    <message>
        <source>Turn Do&amp;wn and Left</source>
        <translation>Повернуть вниз и вл&amp;ево</translation>
    </message>
    <message>
        <source>&amp;Stop Turning</source>
        <translation>&amp;Остановить вращение</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>&amp;Увеличить</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>У&amp;меньшить</translation>
    </message>
    <message>
        <source>&amp;English Help</source>
        <translation>Справка на &amp;английском</translation>
    </message>
    <message>
        <source>&amp;Russian Help</source>
        <translation>Справка на &amp;русском</translation>
    </message>
    <message>
        <source>&amp;Poland Help</source>
        <translation>Справка на &amp;польском</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;О программе</translation>
    </message>
    <message>
        <source>&amp;Trails</source>
        <translation>&amp;Следы</translation>
    </message>
    <message>
        <source>&amp;Clear Trails</source>
        <translation>Сте&amp;реть следы</translation>
    </message>
    <message>
        <source>St&amp;ep</source>
        <translation>&amp;Шаг</translation>
    </message>
    <message>
        <source>&amp;Run Speed</source>
        <translation>С&amp;корость расчёта</translation>
    </message>
    <message>
        <source>Save &amp;Picture ...</source>
        <translation>Сохранить изо&amp;бражение ...</translation>
    </message>
    <message>
        <source>It can be saved with Save As in your documents folder: %1</source>
        <translation>Его можно сохранить командой «Сохранить как» в папке документов: %1</translation>
    </message>
    <message>
        <source>Step &amp;Back</source>
        <translation>Шаг на&amp;зад</translation>
    </message>
    <message>
        <source>&amp;Go to Step ...</source>
        <translation>Перей&amp;ти к шагу ...</translation>
    </message>
    <message>
        <source>Go to Step</source>
        <translation>Переход к шагу</translation>
    </message>
    <message>
        <source>Step (%1 to %2):</source>
        <translation>Шаг (от %1 до %2):</translation>
    </message>
    <message>
        <source>Trail Mem&amp;ory</source>
        <translation>Пам&amp;ять следов</translation>
    </message>
    <message numerus="yes">
        <source>%1 points a taon</source>
        <translation>
            <numerusform>%1 точка на таон</numerusform>
            <numerusform>%1 точки на таон</numerusform>
            <numerusform>%1 точек на таон</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Follow</source>
        <translation>Сле&amp;жение</translation>
    </message>
    <message>
        <source>&amp;None</source>
        <translation>&amp;Нет</translation>
    </message>
    <message>
        <source>Taon %1</source>
        <translation>Таон %1</translation>
    </message>
    <message>
        <source>&amp;Mean of the Present Taons</source>
        <translation>&amp;Средняя точка имеющихся таонов</translation>
    </message>
    <message>
        <source>ABCDEFGHIJKLMNOPQRSTUVWXYZ</source>
        <comment>keys of numbered menu items, in order; unaccented capitals</comment>
        <translation>АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЭЮЯ</translation>
    </message>
    <message>
        <source>&amp;Velocity Arrows</source>
        <translation>Стре&amp;лки скоростей</translation>
    </message>
    <message>
        <source>Recor&amp;d Movie ...</source>
        <translation>Записать ви&amp;део ...</translation>
    </message>
    <message>
        <source>Reset Vie&amp;wing Settings</source>
        <translation>Сбр&amp;осить настройки вида</translation>
    </message>
    <message>
        <source>Record Movie</source>
        <translation>Запись видео</translation>
    </message>
    <message>
        <source>&amp;Steps to record:</source>
        <translation>Число &amp;шагов:</translation>
    </message>
    <message>
        <source>Steps a &amp;frame:</source>
        <translation>Шагов на &amp;кадр:</translation>
    </message>
    <message>
        <source>WebM movies</source>
        <translation>Видео WebM</translation>
    </message>
    <message>
        <source>MP4 movies</source>
        <translation>Видео MP4</translation>
    </message>
    <message>
        <source>GIF animations</source>
        <translation>Анимация GIF</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 или %2</translation>
    </message>
    <message>
        <source>A movie is saved as %1: name it %2</source>
        <translation>Видео сохраняется в формате %1: дайте файлу расширение %2</translation>
    </message>
    <message>
        <source>Recording the movie ...</source>
        <translation>Запись видео ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>S&amp;ave Run ...</source>
        <translation>Сохранить рас&amp;чёт ...</translation>
    </message>
    <message>
        <source>Going to step %1 ...</source>
        <translation>Переход к шагу %1 ...</translation>
    </message>
    <message>
        <source>Save Run</source>
        <translation>Сохранить расчёт</translation>
    </message>
    <message>
        <source>The view is %1 x %2 pixels. %5 needs even sides: its frames are %3 x %4, with a black edge added. %6 keeps the view&apos;s size.</source>
        <translation>Вид имеет размер %1 x %2 пикселей. %5 требует чётных сторон: его кадры будут %3 x %4, с добавленным чёрным краем. %6 сохраняет размер вида.</translation>
    </message>
    <message>
        <source>Movies are made by ffmpeg, which was not found on PATH: install the package ffmpeg</source>
        <translation>Фильмы делает ffmpeg, который не найден в PATH: установите пакет ffmpeg</translation>
    </message>
    <message>
        <source>ffmpeg could not be started for %1: %2</source>
        <translation>Не удалось запустить ffmpeg для %1: %2</translation>
    </message>
    <message>
        <source>ffmpeg could not make the movie %1: %2</source>
        <translation>ffmpeg не смог сделать фильм %1: %2</translation>
    </message>
    <message>
        <source>ffmpeg made %1 of the %2 frames of the movie %3: it is not kept</source>
        <translation>ffmpeg сделал %1 из %2 кадров фильма %3: фильм не сохранён</translation>
    </message>
    <message>
        <source>Grap&amp;hs</source>
        <translation>&amp;Графики</translation>
    </message>
</context>
<context>
    <name>TaonPick</name>
    <message>
        <source>No taon is selected.</source>
        <translation>Ни один таон не выбран.</translation>
    </message>
    <message>
        <source>Taon %1 is selected.</source>
        <translation>Выбран таон %1.</translation>
    </message>
    <message>
        <source>Taons %1 and %2 are selected; their distance is shown in the view&apos;s corner.</source>
        <translation>Выбраны таоны %1 и %2; расстояние между ними показано в углу области просмотра.</translation>
    </message>
    <message>
        <source>A click on a taon selects it, Ctrl+click a second one; Space in the listing selects the taon of the row.</source>
        <translation>Щелчок по таону выбирает его, Ctrl+щелчок — второй; пробел в списке выбирает таон текущей строки.</translation>
    </message>
    <message>
        <source>&amp;Selected Taon</source>
        <translation>&amp;Выбранный таон</translation>
    </message>
    <message>
        <source>Distance %1–%2: %3</source>
        <translation>Расстояние %1–%2: %3</translation>
    </message>
</context>
</TS>
