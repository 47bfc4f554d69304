#include "root_fixture.h"

#include "content/answers.h"
#include "content/content.h"
#include "town/town_map.h"
#include "voice/speech.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

QJsonObject lesson(const QString &venue, int step)
{
    return Content::lesson(venue, step);
}
QString correct(const QString &venue, int step)
{
    const QJsonObject l = lesson(venue, step);
    return l.value(u"choices").toArray().at(l.value(u"correct").toInt()).toString();
}
int wrong_index(const QString &venue, int step)
{
    return lesson(venue, step).value(u"correct").toInt() == 0 ? 1 : 0;
}
QString wrong(const QString &venue, int step)
{
    return lesson(venue, step).value(u"choices").toArray().at(wrong_index(venue, step)).toString();
}

// A key press as the keyboard gives it: by key code offscreen, where there is no scan code.
void press_key(Stage &stage, Qt::Key key, const QString &text,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(&stage, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(&stage, &release);
}

void answer_all(RootFixture &f, const QString &venue)
{
    for (int step = 0; step < 3; ++step) {
        f.root->_submit(correct(venue, step));
        f.settle();
        if (step < 2)
            f.root->_next();
        f.settle();
    }
}

} // namespace

class TestConversation : public QObject {
    Q_OBJECT

private slots:
    void wrong_then_right_earns_nothing_and_plays_the_reply();
    void blank_answer_asks_again_and_sends_nothing();
    void typed_answer_ignores_case_and_final_mark();
    void digit_in_the_answer_field_is_typed_not_submitted();
    void answer_keys_take_the_main_row_only();
    void leaving_and_returning_resumes_at_the_next_step();
    void last_step_finishes_at_once_or_after_the_bus_trip();
    void same_glossary_word_twice_is_learned_once();
    void finished_venue_replays_as_practice();
    void bubbles_point_at_the_speakers();
    void typing_keeps_the_keys_in_the_field_and_enter_moves_on_data();
    void typing_keeps_the_keys_in_the_field_and_enter_moves_on();
    void enter_belongs_to_another_focused_field();
    void wrong_answer_changes_the_status_line_at_once();
    void wrong_choice_says_what_it_meant_data();
    void wrong_choice_says_what_it_meant();
    void refused_typing_shows_the_right_sentence_at_the_second_miss();
    void listening_mode_keeps_the_line_back_until_the_answer();
    void accepted_typing_read_as_another_word_gets_its_note_data();
    void accepted_typing_read_as_another_word_gets_its_note();
    void slower_listen_button_sits_beside_the_keepers_line();
    void field_and_buttons_follow_the_theme();
    void quest_offer_answers_with_the_turkish_line_data();
    void quest_offer_answers_with_the_turkish_line();
};

void TestConversation::wrong_then_right_earns_nothing_and_plays_the_reply()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QCOMPARE(f.root->active_tab, u"conversation"_qs);
    QVERIFY(f.root->town->locked);
    QCOMPARE(f.root->town->interior, u"market"_qs);

    f.root->_submit(wrong(u"market"_qs, 0));
    QVERIFY(!f.root->conversation->answered);
    QVERIFY(f.root->conversation->feedback->text().startsWith(u"Elegiste «"_qs));
    f.root->_submit(correct(u"market"_qs, 0));
    f.settle();
    QVERIFY(f.root->conversation->answered);
    QCOMPARE(f.root->session->events().size(), 2);
    QCOMPARE(f.root->session->events()
                 .at(1)
                 .toObject()
                 .value(u"body")
                 .toObject()
                 .value(u"question")
                 .toString(),
             u"market:0"_qs);
    QCOMPARE(f.profile().points(), 0);
    QVERIFY(f.root->toast_text().startsWith(u"¡Correcto! Ya has usado"_qs));
    // The player's answer, then the keeper's reply.
    const QStringList queued = QStringList{f.root->voice->last_path()} + f.root->voice->queue();
    QVERIFY2(queued.join(u' ').contains(u"market_0_answer_female.mp3"_qs),
             qPrintable(queued.join(u' ')));
    QVERIFY(queued.join(u' ').contains(u"market_0_reply.mp3"_qs));
    QVERIFY(f.root->conversation->next_button && f.root->conversation->next_button->isEnabled());
    QCOMPARE(f.profile().steps.value(u"market"_qs), 1);
}

void TestConversation::blank_answer_asks_again_and_sends_nothing()
{
    RootFixture f;
    f.root->_open_venue(u"cafe"_qs);
    f.settle();
    f.root->_submit(u"   "_qs);
    QCOMPARE(f.root->session->events().size(), 0);
    QCOMPARE(f.root->conversation->feedback->text(),
             u"Elige una respuesta o escribe una frase corta."_qs);
    QCOMPARE(f.profile().attempts.size(), 0);
}

void TestConversation::typed_answer_ignores_case_and_final_mark()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QAbstractButton *type = button_with(f.stage, u"Escribir mi respuesta"_qs);
    QVERIFY(type);
    type->click();
    f.settle();
    QVERIFY(f.root->conversation->typed_mode && f.root->conversation->answer_field);
    QString typed = correct(u"market"_qs, 0).toUpper();
    typed.chop(1); // the final full stop
    f.root->conversation->answer_field->setText(typed);
    emit f.root->conversation->answer_field->returnPressed();
    f.settle();
    QVERIFY(f.root->conversation->answered);
    QCOMPARE(f.profile().points(), 10);
    // The answered view shows the exact correct sentence, not what was typed.
    QVERIFY(f.shows(correct(u"market"_qs, 0)));
    QCOMPARE(f.root->session->events()
                 .at(0)
                 .toObject()
                 .value(u"body")
                 .toObject()
                 .value(u"answer")
                 .toString(),
             typed);
}

void TestConversation::digit_in_the_answer_field_is_typed_not_submitted()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    f.root->conversation->typed_mode = true;
    f.root->render_side();
    f.settle();
    QVERIFY(f.root->conversation->answer_field);
    f.stage.activateWindow();
    f.root->conversation->answer_field->setFocus();
    f.settle();
    press_key(f.stage, Qt::Key_2, u"2"_qs);
    f.settle();
    QCOMPARE(f.root->conversation->answer_field->text(), u"2"_qs);
    QCOMPARE(f.root->session->events().size(), 0);
    QVERIFY(!f.root->conversation->answered);
}

void TestConversation::answer_keys_take_the_main_row_only()
{
    RootFixture f;
    f.root->_open_venue(u"salon"_qs);
    f.settle();
    const int index = lesson(u"salon"_qs, 0).value(u"correct").toInt();
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    press_key(f.stage, keys[index], QString::number(index + 1), Qt::KeypadModifier);
    QCOMPARE(f.root->session->events().size(), 0);
    press_key(f.stage, keys[index], QString::number(index + 1));
    f.settle();
    QVERIFY(f.root->conversation->answered);
    QCOMPARE(f.root->session->events().size(), 1);
}

void TestConversation::leaving_and_returning_resumes_at_the_next_step()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    for (int step = 0; step < 2; ++step) {
        f.root->_submit(correct(u"market"_qs, step));
        f.root->_next();
        f.settle();
    }
    QVERIFY(f.root->show_tab(u"quests"_qs));
    f.restart();
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QCOMPARE(f.root->conversation->stage, 2);
    QVERIFY(!f.root->conversation->answered);
    QVERIFY(f.root->voice->last_path().endsWith(u"market_2_say.mp3"_qs));
}

void TestConversation::last_step_finishes_at_once_or_after_the_bus_trip()
{
    RootFixture f;
    f.root->_open_venue(u"bus"_qs);
    f.settle();
    answer_all(f, u"bus"_qs);
    QVERIFY(f.shows(u"Subir al autobús"_qs));
    f.root->_next();
    QVERIFY(f.root->town->trip_running());
    QVERIFY(!f.profile().completed.contains(u"bus"_qs));
    f.step(7.0);
    QVERIFY(!f.root->town->trip_running());
    QVERIFY(f.profile().completed.contains(u"bus"_qs));
    QCOMPARE(f.root->active_tab, u"quests"_qs);

    Content::chapter = 2;
    f.root->town->configure_chapter();
    f.root->_open_venue(u"station"_qs);
    f.settle();
    answer_all(f, u"station"_qs);
    QVERIFY(f.shows(u"Completar misión"_qs));
    f.root->_next();
    QVERIFY(f.profile().completed.contains(u"station"_qs));
    QCOMPARE(f.root->active_tab, u"quests"_qs);
    QCOMPARE(f.root->toast_text(), u"¡Misión completada! Explora otra tienda."_qs);
    Content::chapter = 1;
}

void TestConversation::same_glossary_word_twice_is_learned_once()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    const QJsonObject words = lesson(u"market"_qs, 0).value(u"words").toObject();
    QVERIFY(!words.isEmpty());
    const QString word = words.keys().first();
    const QString meaning = Content::vocabulary(u"tr"_qs).value(word);
    for (int i = 0; i < 2; ++i) {
        f.root->notify(u"something else"_qs);
        f.root->learn(word);
        QCOMPARE(f.root->toast_text(), word + u"  →  "_qs + meaning);
    }
    QCOMPARE(f.profile().learned.count(word), 1);
    f.root->learn(u"not-a-glossary-word"_qs);
    QCOMPARE(f.profile().learned.size(), 1);
}

void TestConversation::finished_venue_replays_as_practice()
{
    RootFixture f;
    f.root->_open_venue(u"cafe"_qs);
    f.settle();
    answer_all(f, u"cafe"_qs);
    f.root->_next();
    QVERIFY(f.profile().completed.contains(u"cafe"_qs));
    const qint64 points = f.profile().points();

    f.root->_open_venue(u"cafe"_qs);
    f.settle();
    QCOMPARE(f.root->conversation->stage, 0);
    for (int step = 0; step < 3; ++step) {
        QVERIFY(f.shows(u"Ya completada: práctica sin puntos"_qs));
        f.root->_submit(correct(u"cafe"_qs, step));
        f.root->_next();
        f.settle();
    }
    QCOMPARE(f.profile().points(), points);
    QCOMPARE(f.root->toast_text(), u"¡Misión completada! Explora otra tienda."_qs);
}

void TestConversation::bubbles_point_at_the_speakers()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QVERIFY(f.root->conversation->npc_bubble && f.root->conversation->player_bubble);
    const QPointF npc_at = f.root->conversation->npc_bubble->graphicsProxyWidget()->pos();
    const QPointF me_at = f.root->conversation->player_bubble->graphicsProxyWidget()->pos();
    // Each bubble in its zone of the room: the keeper's by its right edge, the player's by its
    // top left corner.
    const TownMap::Room room = TownMap::room(1, u"market"_qs);
    QCOMPARE(npc_at + QPointF(f.root->conversation->npc_bubble->width(), 0),
             room.keeper_zone.topRight());
    QCOMPARE(me_at, room.player_zone.topLeft());
    QCOMPARE(npc_at + f.root->conversation->npc_bubble->tip(),
             f.root->town->npc_head(u"market"_qs));
    QCOMPARE(me_at + f.root->conversation->player_bubble->tip(), f.root->town->player_head());
}

void TestConversation::typing_keeps_the_keys_in_the_field_and_enter_moves_on_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addRow("main Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::addRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

// Catches a typing-mode field that loses the keys after a redraw (the next step's field shown
// without focus) and an answered step on which Enter does nothing.
void TestConversation::typing_keeps_the_keys_in_the_field_and_enter_moves_on()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    RootFixture f;
    f.stage.activateWindow();
    f.root->_open_venue(u"market"_qs);
    f.settle();
    ConversationScreen *talk = f.root->conversation;
    QAbstractButton *write = button_with(f.stage, u"Escribir mi respuesta"_qs);
    QVERIFY(write);
    write->click();
    f.settle();
    for (int step = 0; step < 3; ++step) {
        QVERIFY(talk->answer_field);
        // The field is its window's focus and its bubble the scene's: the stage's keys reach it.
        QVERIFY2(talk->answer_field->window()->focusWidget() == talk->answer_field &&
                     f.stage.stage_scene()->focusItem() ==
                         talk->player_bubble->graphicsProxyWidget(),
                 qPrintable(QStringLiteral("step %1").arg(step + 1)));
        // What is typed goes into the field: the keys reach it through the stage.
        for (const QChar c : correct(u"market"_qs, step))
            press_key(f.stage, Qt::Key_unknown, QString(c));
        QCOMPARE(talk->answer_field->text(), correct(u"market"_qs, step));
        // Return and Enter go to the root screen's keys first, as the stage hands them over.
        QKeyEvent send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
        QVERIFY(f.stage.root_keys(&send));
        f.settle();
        QVERIFY(talk->answered);
        QCOMPARE(talk->stage, step);
        QKeyEvent next(QEvent::KeyPress, Qt::Key(key), Qt::KeyboardModifiers(modifiers), u"\r"_qs);
        QVERIFY(f.stage.root_keys(&next));
        f.settle();
        if (step < 2) {
            QCOMPARE(talk->stage, step + 1);
            QVERIFY(!talk->answered);
            QVERIFY(talk->typed_mode);
        }
    }
    QCOMPARE(f.root->active_tab, Tab::TOWN);
    QVERIFY(f.profile().completed.contains(u"market"_qs));
}

// Catches Enter taken from a text field that is not the step's own (a chat line, a form).
void TestConversation::enter_belongs_to_another_focused_field()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    f.root->_submit(correct(u"market"_qs, 0));
    f.settle();
    QVERIFY(f.root->conversation->answered);
    auto *other = new QLineEdit;
    QGraphicsProxyWidget *proxy = f.stage.stage_scene()->addWidget(other);
    other->setFocus();
    f.settle();
    QVERIFY(!f.root->conversation->enter_key());
    QCOMPARE(f.root->conversation->stage, 0);
    delete proxy;
    f.settle();
    QVERIFY(f.root->conversation->enter_key());
    QCOMPARE(f.root->conversation->stage, 1);
}

// Catches the first-try promise left standing after a wrong answer until the next redraw.
void TestConversation::wrong_answer_changes_the_status_line_at_once()
{
    RootFixture f;
    f.root->_open_venue(u"cafe"_qs);
    f.settle();
    QVERIFY(f.shows(u"Correcto al primer intento: +10 puntos"_qs));
    f.root->_submit(wrong(u"cafe"_qs, 0));
    QVERIFY(!f.shows(u"Correcto al primer intento: +10 puntos"_qs));
    QVERIFY(f.shows(u"Nuevo intento: esta pregunta no da puntos"_qs));
}

void TestConversation::wrong_choice_says_what_it_meant_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("venue");
    QTest::addColumn<int>("step");
    // What the player said: %1 the sentence, %2 its meaning, %3 its number.
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("asked"); // the hint line; %1 the keeper
    QTest::newRow("question") << u"es"_qs << false << 1 << u"market"_qs << 0
                              << u"Elegiste «%1» — «%2»"_qs << u"%1 te preguntó: «¿Qué desea?»"_qs;
    QTest::newRow("question in Turkish")
        << u"tr"_qs << false << 1 << u"cafe"_qs << 0 << u"Seçtiğin: «%1» — «%2»"_qs
        << u"%1 sordu: «¿Qué le gustaría beber?»"_qs;
    QTest::newRow("short line whole")
        << u"es"_qs << false << 1 << u"market"_qs << 2 << u"Elegiste «%1» — «%2»"_qs
        << u"%1 te dijo: «Son cincuenta liras en total, por favor.»"_qs;
    // A long choice is named by its number; the keeper's long line by its last sentence.
    QTest::newRow("long choice and line")
        << u"tr"_qs << false << 6 << u"hillcrest_stop"_qs << 1 << u"Seçtiğin: %3. seçenek — «%2»"_qs
        << u"%1 dedi ki: «Su tarjeta es válida durante cuarenta y cinco minutos.»"_qs;
    QTest::newRow("listening") << u"es"_qs << true << 1 << u"market"_qs << 0
                               << u"Elegiste «%1» — «%2»"_qs
                               << u"¿Qué te dice %1? Escúchalo otra vez y vuelve a probar."_qs;
    QTest::newRow("listening in Turkish")
        << u"tr"_qs << true << 1 << u"cafe"_qs << 0 << u"Seçtiğin: «%1» — «%2»"_qs
        << u"%1 ne diyor? Bir daha dinle ve tekrar dene."_qs;
}

// Catches a wrong choice answered by a bare "try again": the player reads the Spanish of what
// they said and, in one line, what the keeper asked, except that listening mode keeps the
// keeper's line back.
void TestConversation::wrong_choice_says_what_it_meant()
{
    QFETCH(QString, language);
    QFETCH(bool, listening);
    QFETCH(int, chapter);
    QFETCH(QString, venue);
    QFETCH(int, step);
    QFETCH(QString, said);
    QFETCH(QString, asked);
    RootFixture f;
    f.session().set_language(language);
    f.session().set_listening_mode(listening);
    f.root->qa_set_chapter(chapter);
    f.profile().steps.insert(venue, step);
    f.root->_open_venue(venue);
    f.settle();
    QCOMPARE(f.root->conversation->stage, step);
    const QJsonObject L = lesson(venue, step);
    const QString meaning = Answers::choice_meaning(L, wrong_index(venue, step));
    QVERIFY(!meaning.isEmpty());
    f.root->_submit(wrong(venue, step));
    f.settle();
    QVERIFY(!f.root->conversation->answered);
    QVERIFY(f.root->conversation->feedback->isVisible());
    const QStringList lines = f.root->conversation->feedback->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QString(said)
                              .replace(u"%1"_qs, wrong(venue, step))
                              .replace(u"%2"_qs, meaning)
                              .replace(u"%3"_qs, QString::number(wrong_index(venue, step) + 1)));
    QCOMPARE(lines.at(1), asked.arg(Content::venue(venue)->person));
    if (listening)
        QVERIFY(!f.shows(L.value(u"tr").toString()));
}

// Catches the right sentence given away at the first refused typing, or never: the first miss
// gives the goal, the second the correct choice with its meaning. A typed wrong choice is named.
void TestConversation::refused_typing_shows_the_right_sentence_at_the_second_miss()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    button_with(f.stage, u"Escribir mi respuesta"_qs)->click();
    f.settle();
    const QJsonObject L = lesson(u"market"_qs, 0);
    const QString right = correct(u"market"_qs, 0);
    const auto send = [&](const QString &text) {
        f.root->conversation->answer_field->setText(text);
        emit f.root->conversation->answer_field->returnPressed();
        f.settle();
        const QPointer<QLabel> feedback = f.root->conversation->feedback;
        return feedback ? feedback->text() : QString();
    };
    QString first = send(u"Üç armut istiyorum"_qs);
    QVERIFY2(first.startsWith(u"Vamos a intentarlo de nuevo. "_qs + L.value(u"goal_en").toString()),
             qPrintable(first));
    QVERIFY(!first.contains(right));
    // A wrong choice typed in capitals and without its marks is still that choice.
    const QString typed_wrong = wrong(u"market"_qs, 0).toUpper().remove(u'.').remove(u',');
    QCOMPARE(send(typed_wrong),
             u"Escribiste «%1» — «%2»"_qs.arg(
                 wrong(u"market"_qs, 0), Answers::choice_meaning(L, wrong_index(u"market"_qs, 0))) +
                 u'\n' +
                 u"%1 te preguntó: «¿Qué desea?»"_qs.arg(Content::venue(u"market"_qs)->person));
    const QString third = send(u"Üç armut istiyorum"_qs);
    QCOMPARE(third, u"Puedes decir: «%1» — «%2»"_qs.arg(right, Answers::correct_meaning(L)));
    QVERIFY(!Answers::correct_meaning(L).isEmpty());
    // The next step starts over: its first miss keeps the sentence back again.
    send(right);
    QVERIFY(f.root->conversation->answered);
    f.root->_next();
    f.settle();
    QVERIFY(!send(u"Üç armut istiyorum"_qs).contains(correct(u"market"_qs, 1)));
}

// Catches the keeper's text or translation on screen (or a way to it) before the step is
// answered in listening mode, or a replay missing; once answered, both lines are shown.
void TestConversation::listening_mode_keeps_the_line_back_until_the_answer()
{
    RootFixture f;
    f.session().set_listening_mode(true);
    f.root->_open_venue(u"cafe"_qs);
    f.settle();
    const QJsonObject L = lesson(u"cafe"_qs, 0);
    const QString say = L.value(u"say").toString(), meaning = L.value(u"tr").toString();
    QVERIFY(!f.shows(say));
    QVERIFY(!f.shows(meaning));
    QVERIFY(!button_with(f.stage, u"Significado en español"_qs));
    for (QLabel *label : f.root->conversation->npc_bubble->findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(say) && !label->text().contains(meaning),
                 qPrintable(label->text()));
    QVERIFY(f.shows(u"Escucha y responde."_qs));
    // Both replays stay, and they play the keeper's line.
    QAbstractButton *slower = button_with(f.stage, u"🐢"_qs, true);
    QVERIFY(slower && f.root->conversation->npc_bubble->isAncestorOf(slower));
    slower->click();
    QVERIFY2(f.root->voice->last_path().endsWith(u"cafe_0_say.mp3"_qs),
             qPrintable(f.root->voice->last_path()));
    QAbstractButton *listen = button_with(f.stage, u"Escuchar"_qs);
    QVERIFY(listen && f.root->conversation->npc_bubble->isAncestorOf(listen));

    f.root->_submit(correct(u"cafe"_qs, 0));
    f.settle();
    QVERIFY(f.root->conversation->answered);
    QVERIFY(f.shows(say));
    QVERIFY(f.shows(L.value(u"reply").toString()));
    QVERIFY(button_with(f.stage, u"Significado en español"_qs));
    // The next step is heard first again.
    f.root->_next();
    f.settle();
    const QString next_say = lesson(u"cafe"_qs, 1).value(u"say").toString();
    QVERIFY(!f.shows(next_say));
    // With the voices off, or at no volume, the line cannot be heard: it is shown.
    for (const bool off_by_switch : {true, false}) {
        f.session().set_speech(!off_by_switch);
        f.session().set_speech_level(off_by_switch ? 0.85 : 0.0);
        f.root->_open_venue(u"cafe"_qs);
        f.settle();
        QVERIFY(f.shows(next_say));
        QVERIFY(button_with(f.stage, u"Significado en español"_qs));
    }
}

void TestConversation::accepted_typing_read_as_another_word_gets_its_note_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("note");
    QTest::newRow("plain c") << u"bir cay istiyorum"_qs << true;
    QTest::newRow("capitals without the cedilla") << u"BIR CAY ISTIYORUM"_qs << true;
    QTest::newRow("written right") << u"Bir çay istiyorum."_qs << false;
    QTest::newRow("capital Ç") << u"BİR ÇAY, LÜTFEN"_qs << false;
}

// Catches an answer accepted through the folding with no word on the letters that change its
// meaning, or a note shown to a player who wrote the word right.
void TestConversation::accepted_typing_read_as_another_word_gets_its_note()
{
    QFETCH(QString, typed);
    QFETCH(bool, note);
    RootFixture f;
    f.root->_open_venue(u"cafe"_qs);
    f.settle();
    button_with(f.stage, u"Escribir mi respuesta"_qs)->click();
    f.settle();
    f.root->conversation->answer_field->setText(typed);
    emit f.root->conversation->answer_field->returnPressed();
    f.settle();
    QVERIFY(f.root->conversation->answered);
    QCOMPARE(f.profile().points(), 10);
    const QString line = lesson(u"cafe"_qs, 0).value(u"folds").toObject().value(u"cay").toString();
    QVERIFY(line.startsWith(u"Se escribe «çay»"_qs));
    QCOMPARE(f.shows(line), note);
    // The next step starts without it.
    f.root->_next();
    f.settle();
    QVERIFY(!f.shows(line));
}

// Catches a slower replay button missing beside the keeper's line or playing another clip.
void TestConversation::slower_listen_button_sits_beside_the_keepers_line()
{
    RootFixture f;
    f.root->_open_venue(u"cafe"_qs);
    f.settle();
    QAbstractButton *slower = button_with(f.stage, u"🐢"_qs, true);
    QVERIFY(slower);
    QVERIFY(f.root->conversation->npc_bubble->isAncestorOf(slower));
    f.root->_submit(correct(u"cafe"_qs, 0));
    f.settle();
    // The reply and the question each have their own.
    int count = 0;
    for (QAbstractButton *b : f.root->conversation->npc_bubble->findChildren<QAbstractButton *>())
        count += b->text() == u"🐢" && b->isVisibleTo(f.root->conversation->npc_bubble);
    QCOMPARE(count, 2);
}

// Catches buttons drawn at another size than the theme's, and an answer field with the style's
// grey placeholder and ink caret instead of the theme's MUTED and CORAL.
void TestConversation::field_and_buttons_follow_the_theme()
{
    RootFixture f;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QAbstractButton *write = button_with(f.stage, u"Escribir mi respuesta"_qs);
    QVERIFY(write);
    QCOMPARE(write->font().pixelSize(), Theme::FONT_PX);
    write->click();
    f.settle();
    QLineEdit *field = f.root->conversation->answer_field;
    QVERIFY(field);
    QCOMPARE(field->palette().color(QPalette::PlaceholderText), Theme::MUTED);
    QApplication::setActiveWindow(&f.stage);
    field->setFocus();
    f.settle();
    QVERIFY(field->hasFocus());
    const QImage drawn = field->grab().toImage();
    bool coral = false;
    for (int y = 0; y < drawn.height() && !coral; ++y)
        for (int x = 0; x < drawn.width() && !coral; ++x)
            coral = drawn.pixelColor(x, y) == Theme::CORAL;
    QVERIFY(coral);
}

void TestConversation::quest_offer_answers_with_the_turkish_line_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("quest");
    QTest::addColumn<QString>("accept");
    QTest::addRow("es") << u"es"_qs << u"★ Misión de descubrimiento"_qs
                        << u"Evet, yardım edebilirim. · Aceptar misión"_qs;
    QTest::addRow("tr") << u"tr"_qs << u"★ Keşif görevi"_qs
                        << u"Evet, yardım edebilirim. · Görevi kabul et"_qs;
}

// Catches an accept reply in English, or in the interface language instead of the Turkish line
// the learner says, on the quest offered from the keeper's bubble.
void TestConversation::quest_offer_answers_with_the_turkish_line()
{
    QFETCH(QString, language);
    QFETCH(QString, quest);
    QFETCH(QString, accept);
    RootFixture f;
    f.profile().language = language;
    f.root->_open_venue(u"market"_qs);
    f.settle();
    QAbstractButton *offer = button_with(f.stage, quest);
    QVERIFY(offer);
    offer->click();
    f.settle();
    QVERIFY(button_with(f.stage, accept, true));
    QVERIFY(!f.shows(u"Yes, I can help."_qs));
}

QTEST_MAIN(TestConversation)
#include "tst_conversation.moc"
